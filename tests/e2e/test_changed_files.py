"""Files another program changes while they are open, and files with a byte-order mark or in UTF-16,
on the real program."""

import os

import harness

SAVE_QUESTION = ("Le fichier « notes.txt » a été modifié par un autre programme depuis son ouverture. "
                 "L'enregistrer quand même et perdre ces modifications ?")
RELOAD_QUESTION = "Le fichier « notes.txt » a été modifié par un autre programme. Le recharger ?"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


class ChangedFiles(harness.EditorTestCase):

    def start_on(self, name, data):
        """The program started on a file of its working folder holding `data`."""
        e = self.editor()
        write(e.path(name), data)
        e.args = [e.path(name)]
        e.start()
        harness.wait_until(lambda: e.caption() == "Vell Editor - " + e.path(name).upper(), what="the caption")
        return e

    def save_proposed_name(self, e):
        """Save under the proposed name, Yes to the dialog's own question about replacing it."""
        e.key("alt+f", "e")
        dialog = e.wait_window("^Enregistrer$")
        e.activate(dialog)
        e.key("Return")
        e.message_box()  # the file is there: replace it?
        e.key("alt+o")
        harness.wait_until(lambda: not e.windows("^Enregistrer$"), what="the save dialog to close")

    def question(self, e, text):
        """Waits for the message box that asks `text`; its title."""
        title, labels = harness.wait_until(lambda: (lambda box: text in box[1] and box)(e.message_box()),
                                           what="the question " + text)
        return title

    def test_the_save_asks_after_another_program_appended_to_the_file(self):
        e = self.start_on("notes.txt", b"ligne 1\n")
        path = e.path("notes.txt")
        e.type("X")
        harness.wait_until(lambda: e.text() == "Xligne 1\n", what="the typed letter")
        with open(path, "ab") as f:  # a script appends, as a log writer would
            f.write(b"ajout\n")

        self.save_proposed_name(e)
        self.assertEqual(self.question(e, SAVE_QUESTION), "Vell Editor")
        e.key("alt+n")  # "&Non": the other program's line stays
        harness.wait_until(lambda: not e.find_all("alert"), what="the question to close")
        self.assertEqual(read(path), b"ligne 1\najout\n")
        self.assertEqual(e.text(), "Xligne 1\n")
        # Still unsaved: Quit asks, and its save asks again; No there stops the Quit.
        e.key("alt+f", "q")
        title, labels = e.message_box()
        self.assertIn("Enregistrer maintenant ?", labels)
        e.key("alt+o")
        dialog = e.wait_window("^Enregistrer$")
        e.activate(dialog)
        e.key("Return")
        e.message_box()
        e.key("alt+o")
        self.question(e, SAVE_QUESTION)
        e.key("alt+n")
        harness.wait_until(lambda: not e.find_all("alert"), what="the question to close")
        self.assertTrue(e.running())
        self.assertEqual(read(path), b"ligne 1\najout\n")

        e.activate()
        self.save_proposed_name(e)
        self.question(e, SAVE_QUESTION)
        e.key("alt+o")  # "&Oui": written over
        harness.wait_until(lambda: read(path) == b"Xligne 1\n", what="the text saved over the file")
        e.activate()
        e.key("alt+f", "q")  # saved: Quit asks nothing
        self.assertEqual(e.wait_exit(), 0)

    def test_coming_back_to_the_window_offers_to_read_the_changed_file_again(self):
        e = self.editor()
        write(e.path("notes.txt"), b"avant\n")
        e.start()
        e.key("alt+f", "o")
        self.choose_in_dialog(e, "Ouvrir", "notes.txt")
        harness.wait_until(lambda: e.text() == "avant\n", what="the opened file")
        write(e.path("notes.txt"), "après\n".encode("utf-8"))
        # Away to the about box and back.
        e.activate()
        e.key("alt+o", "Right", "Return")
        box = e.wait_window("^A propos de Vell Editor$")
        e.activate(box)
        e.key("Return")
        self.assertEqual(self.question(e, RELOAD_QUESTION), "Vell Editor")
        e.key("alt+o")
        harness.wait_until(lambda: e.text() == "après\n", what="the file read again, in UTF-8")

    def test_a_utf16_file_and_a_marked_utf8_file_come_back_with_their_mark_first(self):
        text = "Café crème\r\nligne 2\n"
        for name, mark, encoding in (("utf16.txt", b"\xff\xfe", "utf-16-le"), ("bom.txt", b"\xef\xbb\xbf", "utf-8")):
            with self.subTest(name):
                e = self.start_on(name, mark + text.encode(encoding))
                harness.wait_until(lambda: e.text() == text, what="the file's characters, without the mark")
                e.key("ctrl+Home")
                e.type("é")
                e.key("ctrl+End")
                e.type("€")
                harness.wait_until(lambda: e.text() == "é" + text + "€", what="the typed letters")
                self.save_proposed_name(e)
                expected = mark + ("é" + text + "€").encode(encoding)
                harness.wait_until(lambda: read(e.path(name)) == expected, what="the file saved over")
                self.assertEqual(e.find_all("alert"), [])
                self.assertEqual(os.listdir(e.cwd), [name])
                e.stop()


if __name__ == "__main__":
    harness.main()
