"""Find, find next, replace all and the confirmation panel, on the real program."""

import pyatspi

import harness


def extents(node):
    """The node's place and size on the screen, in pixels."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def click(node):
    """A click in the middle of the node, as a person would: an action
    through AT-SPI waits for a reply that a modal box would hold up."""
    x, y, w, h = extents(node)
    harness.xdotool("mousemove", x + w // 2, y + h // 2)
    harness.xdotool("click", 1)


class Search(harness.EditorTestCase):

    def start_with(self, text):
        e = self.editor().start()
        e.type(text)
        harness.wait_until(lambda: e.text() == text, what="the typed text")
        return e

    def message(self, e, expected):
        """Waits for the message box, checks it and closes it with OK."""
        title, labels = e.message_box()
        self.assertEqual(title, "Vell Editor")
        self.assertIn(expected, labels)
        e.key("Return")
        harness.wait_until(lambda: not e.windows("^Vell Editor$"), what="the message box to close")

    def fill(self, e, box_name, text):
        """Types into a dialog's box once it has the focus; a key lost on the
        way fails the test."""
        box = e.find("text", box_name)
        content = lambda: box.queryText().getText(0, -1)
        e.wait_focus(box)
        e.type(text)
        try:
            harness.wait_until(lambda: content() == text, what="the typed text")
        except AssertionError:
            self.assertEqual(content(), text, "typed into %r" % box_name)
            raise

    def replace_dialog(self, e, sought, replacement):
        e.key("alt+e", "m")  # "Re&mplacer..."; its dialog is modal
        e.wait_window("^Remplacer\\.\\.\\.$")
        self.fill(e, "Texte à chercher :", sought)
        e.key("alt+l")
        self.fill(e, "Remplacer par :", replacement)

    def test_find_selects_and_find_next_goes_on(self):
        e = self.start_with("Un chat, deux CHATS\net un Chat.")
        e.key("alt+e", "r")  # "&Rechercher..."
        dialog = e.wait_window("^Rechercher\\.\\.\\.$")
        self.fill(e, "Entrez le texte à rechercher:", "chat")
        e.key("Return", "Escape")  # neither triggers a button
        self.assertEqual(e.windows("^Rechercher\\.\\.\\.$"), [dialog])
        e.key("alt+c")
        harness.wait_until(lambda: not e.windows("^Rechercher\\.\\.\\.$"), what="the dialog to close")
        harness.wait_until(lambda: e.selection() == (3, 7), what="the first match selected")
        e.activate()
        e.key("F3")
        harness.wait_until(lambda: e.selection() == (14, 18), what="the second match")
        e.key("F3")
        harness.wait_until(lambda: e.selection() == (26, 30), what="the third match")
        e.key("F3")
        self.message(e, "Recherche terminée.")
        e.activate()
        e.key("F3")  # starts again at the first character
        harness.wait_until(lambda: e.selection() == (3, 7), what="the first match again")

    def test_replace_all_changes_the_text_and_says_so(self):
        e = self.start_with("abc ABC aBc xyz")
        self.replace_dialog(e, "abc", "été")
        e.key("alt+r")  # "&Remplacer tout"
        self.message(e, "Fin de recherche.")
        harness.wait_until(lambda: e.text() == "été été été xyz", what="the replaced text")
        self.assertEqual(e.clipboard(), "été")  # the replacement went through the clipboard

    def test_the_panel_asks_and_answers(self):
        e = self.start_with("chat chat chat")
        self.replace_dialog(e, "chat", "chien")
        e.key("alt+v")  # "&Vérifier"
        oui = e.find("push button", "Oui")
        harness.wait_until(lambda: showing(oui), what="the panel")
        harness.wait_until(lambda: e.selection() == (0, 4), what="the first match selected")
        click(oui)
        harness.wait_until(lambda: e.text() == "chien chat chat", what="the first replacement")
        harness.wait_until(lambda: e.selection() == (6, 10), what="the second match offered")
        self.assertTrue(showing(oui))
        click(e.find("push button", "Non"))
        harness.wait_until(lambda: e.selection() == (11, 15), what="the third match offered")
        click(e.find("push button", "Annuler"))
        harness.wait_until(lambda: not showing(oui), what="the panel to go")
        self.assertEqual(e.text(), "chien chat chat")
        self.assertFalse(e.find_all("alert"), "no message after Annuler")

    def test_the_panel_drags_by_its_strip(self):
        e = self.start_with("chat\n" * 12)
        self.replace_dialog(e, "chat", "chien")
        e.key("alt+v")
        oui = e.find("push button", "Oui")
        harness.wait_until(lambda: showing(oui), what="the panel")
        strip = e.find("label", "Vell Editor")
        x, y, w, h = extents(strip)
        ox, oy, _, _ = extents(oui)
        grab = (x + 20, y + h // 2)
        drop = (grab[0] + 120, grab[1] + 90)
        harness.xdotool("mousemove", *grab)
        harness.xdotool("mousedown", 1)
        for step in range(1, 7):
            harness.xdotool("mousemove", grab[0] + 20 * step, grab[1] + 15 * step)
        harness.xdotool("mouseup", 1)
        # Grabbed by the strip, the panel lands with the strip's own offset
        # inside the panel (45 twips, 3 pixels here) added.
        harness.wait_until(lambda: extents(oui)[:2] != (ox, oy), what="the panel to move")
        nx, ny, _, _ = extents(oui)
        self.assertAlmostEqual(nx - ox, drop[0] - grab[0] + 3, delta=1)
        self.assertAlmostEqual(ny - oy, drop[1] - grab[1] + 3, delta=1)
        click(oui)  # and it still answers
        harness.wait_until(lambda: e.text().startswith("chien\nchat\n"), what="the replacement")


if __name__ == "__main__":
    harness.main()
