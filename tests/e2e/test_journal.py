"""The journal of unsaved text on the real program: killed, ended by the
system or saved, and the text offered back at the next start."""

import os

import harness
from test_files import read, write


def record_types(path):
    """The types of a journal's whole records, in order: what a start would
    read of it now."""
    try:
        data = read(path)
    except FileNotFoundError:
        return []
    types = []
    at = 12  # magic and version
    while at + 9 <= len(data):
        length = int.from_bytes(data[at:at + 8], "little")
        end = at + 9 + length + 8  # length, type, payload, hash
        if end > len(data):
            break
        types.append(chr(data[at + 8]))
        at = end
    return types


class Journal(harness.EditorTestCase):

    def wait_for_journal(self, e, edits, copy_done=False):
        """Waits until the one journal holds `edits` changes (and, with
        `copy_done`, its whole copy of the file's bytes)."""
        def written():
            journals = e.journals()
            if len(journals) != 1:
                return False
            types = record_types(journals[0])
            return types.count("E") >= edits and (not copy_done or "D" in types)
        harness.wait_until(written, timeout=60, what="%d changes in the journal" % edits)

    def killed(self, e):
        e.process.kill()
        e.process.wait(harness.STEP_TIMEOUT)

    def typed(self, e, text):
        e.type(text)
        harness.wait_until(lambda: e.text() == text, what="the typed text")

    def save_as(self, e, name):
        e.key("alt+f", "e")  # "&Enregistrer..."
        self.choose_in_dialog(e, "Enregistrer", name)

    def test_typed_text_comes_back_after_a_kill(self):
        e = self.editor().start()
        text = "Bonjour é€ œuvre\nle monde"
        self.typed(e, text)
        self.wait_for_journal(e, len(text))
        self.killed(e)

        again = self.editor(after=e).start(answer="alt+o")  # "&Oui"
        self.assertEqual(again.text(), text)
        self.assertEqual(again.caption(), "Vell Editor - TEXTE.TXT")
        # Modified: Quit asks, and Non lets the text and its journal go.
        again.key("alt+f", "q")
        title, labels = again.message_box()
        self.assertIn("Enregistrer maintenant ?", labels)
        again.key("alt+n")
        self.assertEqual(again.wait_exit(), 0)
        self.assertEqual(again.journals(), [])

    def test_a_replace_all_comes_back(self):
        e = self.editor().start()
        text = "un chat, deux chats\net le chat"
        self.typed(e, text)
        e.key("alt+e", "m")  # "Re&mplacer..."
        e.wait_window("^Remplacer\\.\\.\\.$")
        for box, value, next_key in (("Texte à chercher :", "chat", "alt+l"), ("Remplacer par :", "chien", None)):
            field = e.find("text", box)
            e.wait_focus(field)
            e.type(value)
            harness.wait_until(lambda: field.queryText().getText(0, -1) == value, what="the typed " + value)
            if next_key:
                e.key(next_key)
        e.key("alt+r")  # "&Remplacer tout"
        title, labels = e.message_box()
        self.assertIn("Fin de recherche.", labels)
        e.key("Return")
        replaced = "un chien, deux chiens\net le chien"
        harness.wait_until(lambda: e.text() == replaced, what="the replaced text")
        self.wait_for_journal(e, len(text) + 1)  # a replace all is one change
        self.killed(e)

        again = self.editor(after=e).start(answer="alt+o")
        self.assertEqual(again.text(), replaced)

    def ten_megabytes_edited(self, e):
        """Opens a 10 MB file, types at its end and at its start, waits until
        the journal holds the edits, and kills the program."""
        line = "ligne de texte éèà € œ, la suite\r\n"
        content = line * (10 * 1000 * 1000 // len(line.encode("cp1252")))  # about 10 MB
        path = e.path("dix.txt")
        write(path, content.encode("cp1252"))
        e.start()
        e.key("alt+f", "o")  # "&Ouvrir..."
        self.choose_in_dialog(e, "Ouvrir", "dix.txt")
        harness.wait_until(lambda: e.caption() == "Vell Editor - " + path.upper(), timeout=60, what="the open")
        e.key("ctrl+End")
        e.type("fin")
        e.key("ctrl+Home")
        e.type("Début ")
        expected = "Début " + content + "fin"
        harness.wait_until(lambda: e.text() == expected, timeout=60, what="the edits")
        self.wait_for_journal(e, 9)
        # The file is known by its fingerprint: the journal holds the edits.
        self.assertLess(os.path.getsize(e.journals()[0]), 4096)
        self.killed(e)
        return path, expected

    def test_a_large_file_comes_back_with_its_edits_while_it_is_unchanged(self):
        e = self.editor()
        path, expected = self.ten_megabytes_edited(e)
        again = self.editor(after=e).start(answer="alt+o")
        harness.wait_until(lambda: again.caption() == "Vell Editor - " + path.upper(), what="the caption")
        self.assertEqual(again.text(), expected)

    def test_a_large_file_gone_is_told_and_its_journal_kept(self):
        e = self.editor()
        path, expected = self.ten_megabytes_edited(e)
        os.remove(path)
        again = self.editor(after=e).start(
            notice="Un texte non enregistré a été retrouvé, mais le fichier « %s » n'existe plus : le texte ne "
                   "peut pas être récupéré. Son journal est gardé à part." % path)
        self.assertEqual(again.text(), "")
        self.assertEqual(again.journals(), [])
        self.assertEqual(len(os.listdir(again.journal_dir)), 1)  # set aside, kept

    def test_keys_typed_while_the_journal_cannot_be_written_all_reach_the_text(self):
        e = self.editor()
        # A file where the journals' folder should be: no journal can be made.
        os.makedirs(os.path.dirname(e.journal_dir))
        write(e.journal_dir, b"")
        e.start()
        for delay, text in ((150, "abcdefgh"), (20, "ijklmnopqrst")):
            harness.xdotool("type", "--delay", delay, text)
        harness.wait_until(lambda: e.text() == "abcdefghijklmnopqrst", what="every key in the text")
        self.assertFalse(e.find_all("alert"))
        # Told at the next command, where no key meant for the text can go.
        e.key("alt+e", "c")  # "&Copier"
        title, labels = e.message_box()
        self.assertTrue(any(l.startswith("Le texte non enregistré ne peut pas être protégé :") for l in labels), labels)
        e.key("Return")
        harness.wait_until(lambda: not e.find_all("alert"), what="the box to close")
        e.activate()
        e.type("!")
        harness.wait_until(lambda: e.text() == "abcdefghijklmnopqrst!", what="typing on")
        e.key("alt+e", "c")
        self.assertFalse(e.find_all("alert"))  # once

    def test_a_relative_name_comes_back_as_the_file_it_named(self):
        e = self.editor()
        first, second = e.path("a"), e.path("b")
        os.makedirs(first)
        os.makedirs(second)
        write(os.path.join(first, "notes.txt"), b"notes")
        write(os.path.join(second, "notes.txt"), b"autre")
        e.cwd = first
        e.args = ["notes.txt"]
        e.start()
        harness.wait_until(lambda: e.text() == "notes", what="the file")
        e.key("ctrl+End")
        e.type("!")
        self.wait_for_journal(e, 1)
        self.killed(e)

        again = self.editor(after=e)
        again.cwd = second
        again.start(answer="alt+o")
        mine = os.path.join(first, "notes.txt")
        self.assertEqual(again.caption(), "Vell Editor - " + mine.upper())
        self.assertEqual(again.text(), "notes!")
        again.key("alt+f", "e")  # "&Enregistrer...", proposing the document's own name
        again.activate(again.wait_window("^Enregistrer$"))
        again.key("Return")
        title, labels = again.message_box()  # the file is there: replace it?
        again.key("alt+o")
        harness.wait_until(lambda: read(mine) == b"notes!", what="the file it came from saved")
        self.assertEqual(read(os.path.join(second, "notes.txt")), b"autre")

    def test_sigterm_ends_without_a_question_and_keeps_the_text(self):
        e = self.editor().start()
        text = "texte à garder"
        self.typed(e, text)
        e.process.terminate()
        self.assertEqual(e.wait_exit(), 0)
        self.assertTrue(read(e.settings_path).startswith(b"[CHOIX]\r\n"))
        self.assertEqual(len(e.journals()), 1)

        again = self.editor(after=e).start(answer="alt+o")
        self.assertEqual(again.text(), text)

    def test_non_deletes_the_journal(self):
        e = self.editor().start()
        self.typed(e, "oublié")
        self.wait_for_journal(e, 6)
        self.killed(e)

        again = self.editor(after=e).start(answer="alt+n")  # "&Non"
        self.assertEqual(again.text(), "")
        self.assertEqual(again.journals(), [])
        again.stop()
        third = self.editor(after=e).start()
        self.assertFalse(third.find_all("alert"))
        self.assertEqual(third.text(), "")

    def test_a_save_ends_the_journal(self):
        e = self.editor().start()
        self.typed(e, "Cher ami")
        self.wait_for_journal(e, 8)
        self.save_as(e, "lettre.txt")
        harness.wait_until(lambda: e.journals() == [], what="the journal to go")
        self.killed(e)

        again = self.editor(after=e).start()
        self.assertFalse(again.find_all("alert"))
        self.assertEqual(again.text(), "")

    def test_a_utf8_document_comes_back_as_utf8(self):
        e = self.editor()
        path = e.path("unicode.txt")
        write(path, "été 中文\n".encode("utf-8"))
        e.args = [path]
        e.start()
        harness.wait_until(lambda: e.text() == "été 中文\n", what="the file")
        e.key("ctrl+End")
        e.type("€é")
        expected = "été 中文\n€é"
        harness.wait_until(lambda: e.text() == expected, what="the edits")
        self.wait_for_journal(e, 2)
        self.killed(e)

        again = self.editor(after=e).start(answer="alt+o")
        self.assertEqual(again.text(), expected)
        again.key("alt+f", "e")  # "&Enregistrer...", proposing the document's own name
        again.activate(again.wait_window("^Enregistrer$"))
        again.key("Return")
        title, labels = again.message_box()  # the file is there: replace it?
        again.key("alt+o")
        harness.wait_until(lambda: read(path) == expected.encode("utf-8"), what="the file saved in UTF-8")
        self.assertFalse(again.find_all("alert"))  # nothing the set cannot hold


if __name__ == "__main__":
    harness.main()
