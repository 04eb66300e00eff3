"""Long work on a text of more than a gigabyte, on the real program: its
progress window comes after half a second, its value grows, and « Annuler »
or Escape leaves everything as it was before the command."""

import os

import pyatspi

import harness

LINE = b"Le vieux port dormait sous la brume, et les barques attendaient le jour.\r\n"
LAST = b"Fin du texte.\r\n"
# A text where a search has real work at every place: the sought text's
# rarest letters are everywhere, and it is absent but from the last line.
PATTERN_LINE = b"ab" * 36 + b"\r\n"
SOUGHT = "abababaa"
PATTERN_LAST = b"abababaa\r\n"
# Seconds of work for each command: the program answers the accessibility
# bus only between two steps of it, so that finding the progress window
# there takes most of a second. Below 2^31 characters, which the
# accessibility bus counts in.
LARGE = 1900 << 20
BIG_TIMEOUT = 120


def write_large(path, size=LARGE, line=LINE, last=LAST):
    block = line * ((1 << 20) // len(line))
    with open(path, "wb") as f:
        written = 0
        while written + len(block) <= size:
            f.write(block)
            written += len(block)
        f.write(line * ((size - written) // len(line) + 1))
        f.write(last)


def click(node):
    """A click in the middle of the node, as a person would."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    harness.xdotool("mousemove", box.x + box.width // 2, box.y + box.height // 2)
    harness.xdotool("click", 1)


class Progress(harness.EditorTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.large = os.path.join(cls.session.dir, "grand.txt")
        write_large(cls.large)
        cls.pattern = os.path.join(cls.session.dir, "motif.txt")
        write_large(cls.pattern, line=PATTERN_LINE, last=PATTERN_LAST)

    def with_large(self, e, name="grand.txt", source=None):
        os.symlink(source or self.large, e.path(name))
        return name

    def progress_window(self, e, title):
        """The progress window once shown, and its bar. The program answers
        the accessibility bus only between two steps of its work: the walk
        goes straight to the window instead of through the whole program."""
        window = e.wait_window("^%s$" % title.replace(".", "\\."), timeout=BIG_TIMEOUT)
        node = harness.wait_until(
            lambda: next((w for w in e.app() if w is not None and w.name == title), None),
            what="the progress window on the accessibility bus")
        bar = e.find("progress bar", root=node)
        self.node = node
        return window, bar

    @staticmethod
    def value(bar):
        return bar.queryValue().currentValue

    def wait_gone(self, e, window):
        harness.wait_until(lambda: window not in e.windows(".*"), timeout=5, what="the progress window to go")

    def cancel(self, e, bar):
        """Annuler, clicked as soon as the value is seen to grow."""
        first = harness.wait_until(lambda: self.value(bar) > 0 and self.value(bar), timeout=BIG_TIMEOUT,
                                   what="a first value")
        harness.wait_until(lambda: self.value(bar) > first, timeout=BIG_TIMEOUT, what="a growing value")
        click(e.find("push button", "Annuler", root=self.node))

    def start_with_typed_text(self):
        e = self.editor()
        self.with_large(e)
        e.start()
        e.type("garder ceci")
        harness.wait_until(lambda: e.text() == "garder ceci", what="the typed text")
        e.key("shift+Left", "shift+Left", "shift+Left", "shift+Left")
        harness.wait_until(lambda: e.selection() == (7, 11), what="the selection")
        return e

    def assert_as_before(self, e, text, selection, caption):
        self.assertEqual(e.find_all("alert"), [])  # nothing said
        self.assertEqual(e.text(), text)
        self.assertEqual(e.selection(), selection)
        self.assertEqual(e.caption(), caption)

    def test_an_open_from_the_menu_shows_its_progress_and_annuler_keeps_the_text(self):
        e = self.start_with_typed_text()
        e.key("alt+f", "o")
        title, labels = e.message_box()
        self.assertIn("Enregistrer maintenant ?", labels)
        e.key("alt+n")
        self.choose_in_dialog(e, "Ouvrir", "grand.txt")
        window, bar = self.progress_window(e, "Ouverture de « grand.txt »...")
        self.assertIn("Ouverture de « grand.txt »...", [l.name for l in e.find_all("label", self.node)])
        e.screenshot(os.path.join(os.environ.get("VELL_SHOTS", "/tmp"), "progress-open.png"))
        self.cancel(e, bar)
        self.wait_gone(e, window)
        self.assert_as_before(e, "garder ceci", (7, 11), "Vell Editor - TEXTE.TXT")
        # Still modified, and the window takes keys again.
        e.activate()
        e.key("End")
        e.type("!")
        harness.wait_until(lambda: e.text() == "garder ceci!", what="a key after the cancel")
        e.key("alt+f", "n")
        title, labels = e.message_box()
        self.assertIn("Enregistrer maintenant ?", labels)

    def test_a_long_load_from_the_command_line_shows_the_window_first(self):
        e = self.editor()
        e.args = [e.path(self.with_large(e))]
        e.start_program()
        window = e.wait_window("^Ouverture de « grand\\.txt »\\.\\.\\.$", timeout=BIG_TIMEOUT)
        # The main window, titled as at start, is on screen under it.
        self.assertTrue(e.windows("^Vell Editor$"))
        e.screenshot(os.path.join(os.environ.get("VELL_SHOTS", "/tmp"), "progress-start.png"))
        self.wait_gone_long(e, window)
        e.window = e.windows("^Vell Editor")[0]
        self.assertEqual(e.caption(), "Vell Editor - " + e.path("grand.txt").upper())

    def wait_gone_long(self, e, window):
        harness.wait_until(lambda: window not in e.windows(".*"), timeout=BIG_TIMEOUT, what="the load to end")

    def loaded_large(self, name="grand.txt", source=None):
        """The large file named on the command line, whole in the text."""
        e = self.editor()
        e.args = [e.path(self.with_large(e, name, source))]
        e.start(ready_timeout=BIG_TIMEOUT)
        return e

    def test_a_save_shows_its_progress_and_escape_leaves_the_file_as_it_was(self):
        e = self.loaded_large()
        target = e.path("cible.txt")
        with open(target, "wb") as f:
            f.write(b"ancien contenu\n")
        before = sorted(os.listdir(e.cwd))
        e.key("ctrl+End")
        caret = e.selection()
        e.key("alt+f", "e")
        dialog = e.wait_window("^Enregistrer$")
        e.activate(dialog)
        e.key("ctrl+a")
        e.type("cible.txt")
        e.key("Return")
        title, labels = e.message_box()  # the file is there: replace it?
        e.key("alt+o")  # "&Oui"
        window = e.wait_window("^Enregistrement\\.\\.\\.$", timeout=BIG_TIMEOUT)
        e.activate(window)
        e.key("Escape")
        self.wait_gone(e, window)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"ancien contenu\n")
        self.assertEqual(sorted(os.listdir(e.cwd)), before)  # no temporary file left
        self.assertEqual(e.find_all("alert"), [])
        self.assertEqual(e.selection(), caret)
        self.assertEqual(e.caption(), "Vell Editor - " + e.path("grand.txt").upper())
        # Not saved: New still asks.
        e.activate()
        e.key("alt+f", "n")
        title, labels = e.message_box()
        self.assertIn("Enregistrer maintenant ?", labels)

    def test_find_of_an_absent_word_stops_and_leaves_the_selection(self):
        e = self.loaded_large("motif.txt", self.pattern)
        e.key("ctrl+Home", "shift+Right", "shift+Right")
        harness.wait_until(lambda: e.selection() == (0, 2), what="the selection")
        e.key("alt+e", "r")
        dialog = e.wait_window("^Rechercher\\.\\.\\.$")
        box = e.find("text", "Entrez le texte à rechercher:")
        e.wait_focus(box)
        e.type("abababbb")  # nowhere: never two b in a row
        harness.wait_until(lambda: box.queryText().getText(0, -1) == "abababbb", what="the sought word")
        e.key("alt+c")
        window, bar = self.progress_window(e, "Recherche...")
        self.cancel(e, bar)
        self.wait_gone(e, window)
        self.assertEqual(e.find_all("alert"), [])
        self.assertEqual(e.selection(), (0, 2))

    def test_replace_all_stops_and_leaves_the_text_unchanged(self):
        e = self.loaded_large("motif.txt", self.pattern)
        area = e.text_area().queryText()
        count = area.characterCount
        end = lambda: area.getText(count - len(PATTERN_LAST), count)
        self.assertEqual(end(), PATTERN_LAST.decode())
        e.key("ctrl+Home")
        e.key("alt+e", "m")
        e.wait_window("^Remplacer\\.\\.\\.$")
        box = e.find("text", "Texte à chercher :")
        e.wait_focus(box)
        e.type(SOUGHT)  # on the last line only: the whole text is searched first
        harness.wait_until(lambda: box.queryText().getText(0, -1) == SOUGHT, what="the sought text")
        e.key("alt+l")
        other = e.find("text", "Remplacer par :")
        e.wait_focus(other)
        e.type("fin")
        harness.wait_until(lambda: other.queryText().getText(0, -1) == "fin", what="the replacement")
        e.key("alt+r")  # "&Remplacer tout"
        window, bar = self.progress_window(e, "Remplacement...")
        self.cancel(e, bar)
        self.wait_gone(e, window)
        self.assertEqual(e.find_all("alert"), [])
        self.assertEqual(end(), PATTERN_LAST.decode())
        self.assertEqual(e.text_area().queryText().characterCount, count)
        self.assertEqual(e.selection(), (0, 0))
        # Nothing new to undo.
        e.activate()
        e.key("ctrl+z")
        self.assertEqual(e.find_all("alert"), [])
        self.assertEqual(end(), PATTERN_LAST.decode())


if __name__ == "__main__":
    harness.main()
