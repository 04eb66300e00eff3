"""Opening and saving files and the settings file, on the real program."""

import glob
import os
import stat

import harness

ALL_BYTES = bytes(range(256))
AWKWARD = b"\xef\xbb\xbfd\xe9but\r\n" + ALL_BYTES + b"CR LF\r\nCR\rLF\n\r\r\n\n\x81\x8d\x8f\x90\x9d\0fin"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def unreadable_file(folder):
    """A path this process cannot open for reading, root or not."""
    path = os.path.join(folder, "secret.txt")
    if os.geteuid() != 0:
        write(path, b"secret")
        os.chmod(path, 0)
        return path
    # Root reads through any permission, but not a write-only attribute of
    # the kernel's own file system.
    for candidate in sorted(glob.glob("/sys/bus/*/uevent")):
        try:
            open(candidate, "rb").close()
        except PermissionError:
            os.symlink(candidate, path)
            return path
        except OSError:
            continue
    return None


class Files(harness.EditorTestCase):

    def choose_in_dialog(self, e, title, name):
        """Types a file name into the open or save dialog and accepts it."""
        dialog = e.wait_window("^%s$" % title)
        e.activate(dialog)
        e.key("ctrl+a")
        e.type(name)
        e.key("Return")
        harness.wait_until(lambda: not e.windows("^%s$" % title), what="the %s dialog to close" % title)

    def test_typed_text_is_saved_as_its_bytes(self):
        e = self.editor().start()
        e.type("Bonjour é € œ")
        try:
            harness.wait_until(lambda: e.text() == "Bonjour é € œ", what="the typed text")
        except AssertionError:
            self.assertEqual(e.text(), "Bonjour é € œ")
        self.assertEqual(e.caption(), "Vell Editor - TEXTE.TXT")
        e.key("alt+f", "e")  # "&Enregistrer..."
        self.choose_in_dialog(e, "Enregistrer", "lettre.txt")
        path = e.path("lettre.txt")
        harness.wait_until(lambda: os.path.exists(path), what="the saved file")
        self.assertEqual(read(path), b"Bonjour \xe9 \x80 \x9c")
        harness.wait_until(lambda: e.caption() == "Vell Editor - " + path.upper(), what="the new caption")
        # Saved: Quit asks nothing and ends the program.
        e.key("alt+f", "q")
        self.assertEqual(e.wait_exit(), 0)

    def test_every_byte_comes_back_after_open_and_save(self):
        e = self.editor()
        write(e.path("source.txt"), AWKWARD)
        e.start()
        e.key("alt+f", "o")  # "&Ouvrir..."
        self.choose_in_dialog(e, "Ouvrir", "source.txt")
        harness.wait_until(lambda: e.caption() == "Vell Editor - " + e.path("source.txt").upper(),
                           what="the caption of the opened file")
        e.key("alt+f", "e")
        self.choose_in_dialog(e, "Enregistrer", "copie.txt")
        harness.wait_until(lambda: os.path.exists(e.path("copie.txt")), what="the saved copy")
        self.assertEqual(read(e.path("copie.txt")), AWKWARD)

    def test_a_large_file_named_on_the_command_line_is_saved_whole(self):
        e = self.editor()
        data = (b"ligne \xe9\xe8\x80 " * 10 + b"\r\n") * 1000  # well beyond 65536 bytes
        write(e.path("grand.txt"), data)
        e.args = [e.path("grand.txt")]
        e.start()
        self.assertEqual(e.caption(), "Vell Editor - " + e.path("grand.txt").upper())
        e.key("alt+f", "e")
        self.choose_in_dialog(e, "Enregistrer", "grand-copie.txt")
        harness.wait_until(lambda: os.path.exists(e.path("grand-copie.txt")), what="the saved copy")
        self.assertEqual(read(e.path("grand-copie.txt")), data)

    def test_a_file_is_saved_back_in_its_own_character_set(self):
        french = "Café crème — « déjà vu »\r\nœuvre à 10 €\n"
        # A UTF-8 file through the menu, a Windows-1252 one named on the
        # command line, as a file manager hands it over.
        for encoding, from_menu in (("utf-8", True), ("cp1252", False)):
            with self.subTest(encoding):
                e = self.editor()
                data = french.encode(encoding)
                write(e.path("lettre.txt"), data)
                if from_menu:
                    e.start()
                    e.key("alt+f", "o")
                    self.choose_in_dialog(e, "Ouvrir", "lettre.txt")
                    e.activate()  # the keyboard back to the main window
                else:
                    e.args = [e.path("lettre.txt")]
                    e.start()
                harness.wait_until(lambda: e.text() == french, what="the file's characters")
                e.key("ctrl+End")
                e.type("é€œ")
                harness.wait_until(lambda: e.text() == french + "é€œ", what="the typed letters")
                e.key("alt+f", "e")
                self.choose_in_dialog(e, "Enregistrer", "copie.txt")
                harness.wait_until(lambda: os.path.exists(e.path("copie.txt")), what="the saved copy")
                # No question: nothing here the file's character set cannot hold.
                self.assertEqual(e.find_all("alert"), [])
                self.assertEqual(read(e.path("copie.txt")), data + "é€œ".encode(encoding))
                e.stop()

    def save_accepting_the_proposed_name(self, e):
        """Save, the dialog's proposed name accepted as it stands, and Yes to replacing it."""
        e.key("alt+f", "e")
        dialog = e.wait_window("^Enregistrer$")
        e.activate(dialog)
        e.key("Return")
        title, labels = e.message_box()  # the file is there: replace it?
        e.key("alt+o")  # "&Oui"
        harness.wait_until(lambda: not e.windows("^Enregistrer$"), what="the save dialog to close")
        e.activate()  # the keyboard back to the main window, whatever the window manager did
        return labels

    def test_a_name_that_is_not_utf8_is_saved_back_to_that_same_file(self):
        e = self.editor()
        folder = os.fsencode(e.cwd)
        name = b"\xe9t\xe9.txt"  # Latin-1, as an old archive has it
        path = os.path.join(folder, name)
        write(path, b"ancien \xe9")
        e.args = [path]
        e.start()
        # Bytes that are not UTF-8 show as U+FFFD in the caption.
        caption = "Vell Editor - " + (e.cwd + "/\ufffdt\ufffd.txt").upper()
        harness.wait_until(lambda: e.caption() == caption, what="the caption of the opened file")
        self.assertEqual(e.text(), "ancien é")
        e.type("X")
        harness.wait_until(lambda: e.text() == "Xancien é", what="the typed letter")
        labels = self.save_accepting_the_proposed_name(e)
        self.assertTrue(any("\ufffdt\ufffd.txt" in label for label in labels), labels)
        harness.wait_until(lambda: read(path) == b"Xancien \xe9", what="the file saved over")
        self.assertEqual(os.listdir(folder), [name])  # no new file beside it
        self.assertEqual(e.caption(), caption)
        # Saved: Quit asks nothing.
        e.key("alt+f", "q")
        self.assertEqual(e.wait_exit(), 0)

    def test_a_relative_name_with_a_folder_is_saved_back_to_that_file(self):
        e = self.editor()
        os.makedirs(e.path("sous"))
        write(e.path("sous/x.txt"), b"ancien")
        e.args = ["sous/x.txt"]
        e.start()
        self.assertEqual(e.caption(), "Vell Editor - SOUS/X.TXT")
        e.type("X")
        harness.wait_until(lambda: e.text() == "Xancien", what="the typed letter")
        self.save_accepting_the_proposed_name(e)
        harness.wait_until(lambda: read(e.path("sous/x.txt")) == b"Xancien", what="the opened file saved over")
        self.assertEqual(os.listdir(e.cwd), ["sous"])  # no x.txt beside the folder
        self.assertEqual(os.listdir(e.path("sous")), ["x.txt"])
        self.assertEqual(e.caption(), "Vell Editor - " + e.path("sous/x.txt").upper())

    def test_saving_onto_a_pipe_is_refused_and_the_pipe_stays(self):
        e = self.editor()
        pipe = e.path("tube.txt")
        os.mkfifo(pipe)
        # A reader waiting: anything the editor wrote into the pipe would be
        # read here.
        reader = os.open(pipe, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        e.start()
        e.type("garde")
        harness.wait_until(lambda: e.text() == "garde", what="the typed text")
        e.key("alt+f", "e")
        dialog = e.wait_window("^Enregistrer$")
        e.activate(dialog)
        e.key("ctrl+a")
        e.type("tube.txt")
        e.key("Return")
        title, labels = e.message_box()  # the dialog's usual question: replace it?
        e.key("alt+o")
        title, labels = harness.wait_until(lambda: (lambda box: box[0] == "Erreur 75 !" and box)(e.message_box()),
                                           what="the error box")
        self.assertIn("Erreur d'accès au chemin ou au fichier", labels)
        e.key("Return")
        harness.wait_until(lambda: not e.windows("^Erreur 75 !$"), what="the error box to close")
        self.assertTrue(stat.S_ISFIFO(os.lstat(pipe).st_mode))
        try:
            written = os.read(reader, 100)
        except BlockingIOError:  # opened for writing and left open
            written = None
        self.assertEqual(written, b"")
        self.assertEqual(os.listdir(e.cwd), ["tube.txt"])
        self.assertEqual(e.text(), "garde")
        self.assertEqual(e.caption(), "Vell Editor - TEXTE.TXT")
        # Still unsaved: closing asks.
        e.close_request()
        title, labels = e.message_box()
        self.assertIn("Enregistrer maintenant ?", labels)
        e.key("alt+n")
        self.assertEqual(e.wait_exit(), 0)

    def test_an_unreadable_file_shows_the_error_box(self):
        e = self.editor()
        path = unreadable_file(e.cwd)
        if path is None:
            self.skipTest("no file here that this user cannot read")
        e.start()
        e.type("gard")  # the text must stay
        e.key("alt+f", "o")
        # Modified: the Open asks first; No goes on without saving.
        title, labels = e.message_box()
        self.assertIn("Enregistrer maintenant ?", labels)
        e.key("alt+n")
        self.choose_in_dialog(e, "Ouvrir", "secret.txt")
        title, labels = e.message_box()
        self.assertEqual(title, "Erreur 70 !")
        self.assertIn("Permission refusée", labels)
        e.key("Return")
        harness.wait_until(lambda: not e.windows("^Erreur 70 !$"), what="the error box to close")
        self.assertEqual(e.text(), "gard")
        self.assertEqual(e.caption(), "Vell Editor - TEXTE.TXT")

    def test_the_settings_file_is_rewritten_at_close(self):
        e = self.editor(settings=b"[CHOIX]\r\ncouleur=1,2,3\r\nPolice=DejaVu Sans\r\nTaille=12\r\nBold=oui\r\n"
                                 b"Autre=x\r\nPattern=*.md\r\n")
        e.start()
        e.close_request()
        self.assertEqual(e.wait_exit(), 0)
        self.assertEqual(read(e.settings_path),
                         b"[CHOIX]\r\nCouleur=1,2,3\r\nPolice=DejaVu Sans\r\nTaille=12\r\nBold=oui\r\n"
                         b"Italic=\r\nPattern=*.md\r\nRepertoire=c:\\\r\n")

    def test_the_close_box_asks_about_unsaved_text(self):
        e = self.editor().start()
        e.type("brouillon")
        harness.wait_until(lambda: e.caption() == "Vell Editor - TEXTE.TXT", what="the caption")
        e.close_request()
        title, labels = e.message_box()
        self.assertIn("Enregistrer maintenant ?", labels)
        e.key("Escape")  # Cancel: the window stays
        harness.wait_until(lambda: not e.find_all("alert"), what="the question to close")
        self.assertTrue(e.running())
        self.assertEqual(e.text(), "brouillon")
        self.assertFalse(os.path.exists(e.settings_path))
        e.close_request()
        e.message_box()
        e.key("alt+n")  # No: the window closes and the settings are written
        self.assertEqual(e.wait_exit(), 0)
        self.assertTrue(read(e.settings_path).startswith(b"[CHOIX]\r\nCouleur="))

    def test_without_windir_the_settings_go_to_the_user_configuration_folder(self):
        e = self.editor(windir=False)
        e.start()
        e.close_request()
        self.assertEqual(e.wait_exit(), 0)
        path = os.path.join(e.home, ".config", "VellEdit.INI")
        self.assertTrue(read(path).startswith(b"[CHOIX]\r\n"))
        self.assertEqual(os.stat(os.path.dirname(path)).st_mode & 0o777, 0o700)
        self.assertFalse(os.path.exists(e.settings_path))


if __name__ == "__main__":
    harness.main()
