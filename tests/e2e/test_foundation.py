"""The window, its menus, typing and the about box, on the real program."""

import os

import harness

DOCUMENT_COMMANDS = ["Enregistrer...", "Imprimer...", "Couper", "Copier", "Rechercher...", "Suivant",
                     "Remplacer..."]
ALWAYS_ENABLED = ["Nouveau", "Ouvrir...", "Choisir imprimante...", "Quitter", "Coller", "Police...",
                  "Couleur de fond...", "A propos..."]
SHOTS = os.environ.get("VELL_SHOTS")


class Foundation(harness.EditorTestCase):

    def test_first_start_then_typing_names_the_document(self):
        e = self.editor().start()
        self.assertEqual(e.caption(), "Vell Editor")
        for name in DOCUMENT_COMMANDS:
            self.assertFalse(e.enabled(e.menu_item(name)), name)
        for name in ALWAYS_ENABLED:
            self.assertTrue(e.enabled(e.menu_item(name)), name)
        self.assertEqual([m.name for m in e.find("menu bar")], ["Fichier", "Editer", "Options", "?"])

        e.type("Bonjour é")
        harness.wait_until(lambda: e.caption() == "Vell Editor - TEXTE.TXT", what="the caption")
        for name in DOCUMENT_COMMANDS:
            harness.wait_until(lambda: e.enabled(e.menu_item(name)), what=name + " enabled")
        harness.wait_until(lambda: e.text() == "Bonjour é", what="the typed text")
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            e.screenshot(os.path.join(SHOTS, "main-window.png"), e.window)

    def test_about_box_closes_only_through_its_button(self):
        e = self.editor().start()
        for attempt in range(2):  # a second showing is the same as the first
            e.key("alt+o", "Right", "Return")  # "&?" follows "&Options"
            box = e.wait_window("^A propos de Vell Editor$")
            e.find("label", "Vell Editor Version 3.0")
            if SHOTS and attempt == 0:
                e.screenshot(os.path.join(SHOTS, "about-box.png"), box)
            e.key("Escape")
            e.close_request(box)
            self.assertEqual(e.windows("^A propos de Vell Editor$"), [box])
            e.key("Return")  # the default button
            harness.wait_until(lambda: not e.windows("^A propos de Vell Editor$"), what="the box to close")
        self.assertEqual(e.caption(), "Vell Editor")


    def test_the_keyboard_reaches_the_clipboard_commands_and_new(self):
        e = self.editor().start()
        e.type("un deux")
        harness.wait_until(lambda: e.text() == "un deux", what="the typed text")
        e.key("shift+ctrl+Left")  # selects "deux"
        harness.wait_until(lambda: e.selection() == (3, 7), what="the selection")
        e.key("ctrl+c")
        harness.wait_until(lambda: e.clipboard() == "deux", what="the copy")
        e.key("ctrl+x")
        harness.wait_until(lambda: e.text() == "un ", what="the cut")
        e.key("ctrl+v", "ctrl+v")
        harness.wait_until(lambda: e.text() == "un deuxdeux", what="two pastes")
        e.key("Home", "shift+End", "alt+e", "p")  # "Cou&per"
        harness.wait_until(lambda: e.text() == "", what="the cut by the menu")
        e.key("alt+e", "l")  # "Co&ller"
        harness.wait_until(lambda: e.text() == "un deuxdeux", what="the paste by the menu")
        # New on a modified document asks first; No empties it.
        e.key("alt+f", "n")
        title, labels = e.message_box()
        self.assertIn("Enregistrer maintenant ?", labels)
        e.key("alt+n")
        harness.wait_until(lambda: e.text() == "" and e.caption() == "Vell Editor", what="the new document")
        for name in DOCUMENT_COMMANDS:
            self.assertFalse(e.enabled(e.menu_item(name)), name)


if __name__ == "__main__":
    harness.main()
