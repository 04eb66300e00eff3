"""A file too large for the memory the program may have, on the real program
under an address-space limit: the text the user has stays, and so does the
program."""

import os

import harness

# As `ulimit -v 2000000`.
LIMIT = 2000000 * 1024
# 0x80-0x9F take three bytes each once in the text: these 520 MB and their
# 1.56 GB of text do not fit in the limit together, however tightly held.
# (400 MB, refused once, now fit: their load no longer copies the whole text
# into a larger buffer at its last piece.)
LARGE = 520 << 20


class TooLargeForMemory(harness.EditorTestCase):

    def large_file(self, e):
        path = e.path("hi400m.txt")
        with open(path, "wb") as f:
            f.write(b"\x80" * LARGE)
        return path

    def test_a_menu_open_keeps_the_text_and_the_program_goes_on(self):
        e = self.editor(address_space=LIMIT)
        self.large_file(e)
        e.start()
        e.type("keep me")
        harness.wait_until(lambda: e.text() == "keep me", what="the typed text")
        e.key("alt+f", "o")
        title, labels = e.message_box()
        self.assertIn("Enregistrer maintenant ?", labels)
        e.key("alt+n")
        self.choose_in_dialog(e, "Ouvrir", "hi400m.txt")
        title, labels = e.message_box(timeout=60)
        self.assertEqual(title, "Erreur 7 !")
        self.assertIn("Mémoire insuffisante", labels)
        e.key("Return")
        harness.wait_until(lambda: not e.windows("^Erreur 7 !$"), what="the error box to close")
        self.assertEqual(e.text(), "keep me")
        self.assertEqual(e.caption(), "Vell Editor - TEXTE.TXT")
        e.activate()
        e.type("!")
        harness.wait_until(lambda: e.text() == "keep me!", what="a key after the refused open")
        self.assertTrue(e.running())

    def test_a_command_line_open_starts_empty_and_typing_works(self):
        e = self.editor(address_space=LIMIT)
        path = self.large_file(e)
        e.args = [path]
        e.start()
        self.assertEqual(e.caption(), "Vell Editor")
        self.assertEqual(e.text(), "")
        e.type("abc")
        harness.wait_until(lambda: e.text() == "abc", what="the typed text")
        self.assertEqual(e.caption(), "Vell Editor - TEXTE.TXT")
        self.assertTrue(e.running())


if __name__ == "__main__":
    harness.main()
