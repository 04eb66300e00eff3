"""A user's day with the real program, from a first start to the settings
file and the saved file's bytes, across two runs."""

import os

import pyatspi

import harness
import test_appearance
import test_files
import test_search


SHOTS = os.environ.get("VELL_SHOTS")


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Day(harness.EditorTestCase):
    # The steps a person takes, shared with the subsystems' own scenarios.
    choose_in_dialog = test_files.Files.choose_in_dialog
    fill = test_search.Search.fill
    replace_dialog = test_search.Search.replace_dialog
    message = test_search.Search.message
    choose_font = test_appearance.Appearance.choose_font
    choose_background = test_appearance.Appearance.choose_background
    background_at = test_appearance.Appearance.background_at

    def test_a_day_of_writing(self):
        # Morning: a first start, without settings; a letter typed and saved.
        first = self.editor().start()
        self.assertFalse(os.path.exists(first.settings_path))
        self.assertEqual(first.caption(), "Vell Editor")
        first.type("Cher ami,\nle chat dort. Le CHAT mange.")
        harness.wait_until(lambda: first.text() == "Cher ami,\nle chat dort. Le CHAT mange.", what="the letter")
        first.key("alt+f", "e")
        self.choose_in_dialog(first, "Enregistrer", "ma lettre.txt")
        letter = first.path("ma lettre.txt")
        harness.wait_until(lambda: os.path.exists(letter), what="the saved letter")
        self.assertEqual(read(letter), b"Cher ami,\nle chat dort. Le CHAT mange.")
        first.key("alt+f", "q")  # saved: nothing to ask
        self.assertEqual(first.wait_exit(), 0)
        settings = read(first.settings_path)
        self.assertTrue(settings.startswith(b"[CHOIX]\r\nCouleur=255,255,255\r\n"), settings)

        # Afternoon: the letter reopened from the command line as a file
        # manager hands it, one argument with a space in it, with the
        # morning's settings.
        second = self.editor(args=[letter], settings=settings).start()
        harness.wait_until(lambda: second.caption() == "Vell Editor - " + letter.upper(), what="the caption")
        self.assertEqual(second.text(), "Cher ami,\nle chat dort. Le CHAT mange.")

        # Each cat offered on the panel: the first replaced, the second kept.
        self.replace_dialog(second, "chat", "chien")
        second.key("alt+v")
        oui = second.find("push button", "Oui")
        harness.wait_until(lambda: oui.getState().contains(pyatspi.STATE_SHOWING), what="the panel")
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            second.screenshot(os.path.join(SHOTS, "replace-panel.png"), second.window)
        test_search.click(oui)
        harness.wait_until(lambda: second.text() == "Cher ami,\nle chien dort. Le CHAT mange.", what="one replaced")
        test_search.click(second.find("push button", "Non"))
        self.message(second, "Fin de recherche.")

        self.choose_font(second, "DejaVu Serif", 2, "12")  # "Gras"
        self.choose_background(second, "#ffffc0")
        harness.wait_until(lambda: self.background_at(second) in ("srgb(255,255,192)", "rgb(255,255,192)"),
                           what="the new background")

        # Evening: Quit, Yes, the same name; the letter and the choices kept.
        second.activate()
        second.key("alt+f", "q")
        title, labels = second.message_box()
        self.assertIn("Enregistrer maintenant ?", labels)
        second.key("alt+o")  # "&Oui"
        dialog = second.wait_window("^Enregistrer$")
        second.activate(dialog)
        second.key("Return")  # the proposed name: the letter itself
        second.message_box()  # the file exists: replace it?
        second.key("alt+o")
        self.assertEqual(second.wait_exit(), 0)
        self.assertEqual(read(letter), b"Cher ami,\nle chien dort. Le CHAT mange.")
        self.assertEqual(read(second.settings_path),
                         b"[CHOIX]\r\nCouleur=255,255,192\r\nPolice=DejaVu Serif\r\nTaille=12\r\nBold=Oui\r\n"
                         b"Italic=Non\r\nPattern=*.TXT\r\nRepertoire=c:\\\r\n")


if __name__ == "__main__":
    harness.main()
