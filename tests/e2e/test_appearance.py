"""Font, background colour and printing on the real program, through its real dialogs."""

import os
import re
import shutil
import subprocess
import tempfile

import harness

PRINT_SERVER = os.path.join(harness.ROOT, "scripts", "print-server")
QUEUE = "e2e-appearance"


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=harness.STEP_TIMEOUT)


def pdf_pages(path):
    match = re.search(r"^Pages:\s+(\d+)", run("pdfinfo", path).stdout, re.M)
    return int(match.group(1)) if match else -1


def pdf_page_lines(path, page):
    out = run("pdftotext", "-f", str(page), "-l", str(page), "-layout", path, "-").stdout
    lines = [line.strip() for line in out.replace("\f", "").split("\n")]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def pdf_fonts(path):
    lines = run("pdffonts", path).stdout.splitlines()[2:]
    return [line.split()[0].split("+")[-1] for line in lines if line.strip()]


def pdf_word_height(path, word):
    out = run("pdftotext", "-bbox", "-f", "1", "-l", "1", path, "-").stdout
    match = re.search(r'<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">%s</word>' % re.escape(word), out)
    return float(match.group(2)) - float(match.group(1)) if match else 0.0


class Appearance(harness.EditorTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.own_server = None
        if not os.environ.get("CUPS_SERVER") or not os.environ.get("VELL_PRINT_OUT"):
            # Run alone, without scripts/test: a print server of our own.
            cls.own_server = tempfile.mkdtemp(prefix="vell-print-")
            os.chmod(cls.own_server, 0o755)  # the print filters run as another user
            started = run(PRINT_SERVER, "start", os.path.join(cls.own_server, "cups"))
            assert started.returncode == 0, started.stderr
            for name, value in re.findall(r"(\w+)=([^;\s]+)", started.stdout):
                os.environ[name] = value
        added = run(PRINT_SERVER, "queue", QUEUE)
        assert added.returncode == 0, added.stderr
        cls.output = os.path.join(os.environ["VELL_PRINT_OUT"], QUEUE + ".pdf")
        # The program's default printer, for this module's programs only.
        os.environ["LPDEST"] = QUEUE

    @classmethod
    def tearDownClass(cls):
        os.environ.pop("LPDEST", None)
        if cls.own_server:
            run(PRINT_SERVER, "stop", os.path.join(cls.own_server, "cups"))
            shutil.rmtree(cls.own_server, ignore_errors=True)
        super().tearDownClass()

    def choose_font(self, e, family, style_row, size, keys=("alt+o", "p")):
        # By keys: a modal dialog opened through AT-SPI holds its reply back.
        e.key(*keys)
        dialog = e.wait_window("^Police$")
        e.activate(dialog)
        e.key("alt+p", "ctrl+a")
        e.type(family)
        e.key("alt+y", "Home")
        for _ in range(style_row):
            e.key("Down")
        e.key("alt+t", "ctrl+a")
        e.type(size)
        e.key("Return")
        harness.wait_until(lambda: not e.windows("^Police$"), what="the font dialog to close")
        e.activate()

    def choose_background(self, e, html):
        e.key("alt+o", "c")
        dialog = e.wait_window("^Couleur$")
        e.activate(dialog)
        field = e.find("text", None, root=e.find("dialog", "Couleur"))
        for node in e.find_all("text", e.find("dialog", "Couleur")):
            if node.name.replace("&", "").startswith("HTML"):
                field = node
        field.queryComponent().grabFocus()
        e.key("ctrl+a")
        e.type(html)
        e.key("Return")
        harness.wait_until(lambda: not e.windows("^Couleur$"), what="the colour dialog to close")
        e.activate()

    def print_copies(self, e, copies):
        if os.path.exists(self.output):
            os.remove(self.output)
        e.key("alt+f", "i")
        e.wait_window("^Imprimer$")
        dialog = e.find("dialog", "Imprimer")
        if copies != 1:
            for button in e.find_all("push button", dialog):
                if button.name.startswith("Options"):
                    button.queryAction().doAction(0)
            spin = next(s for s in e.find_all("spin button", dialog) if s.name.startswith("Copies"))
            spin.queryValue().currentValue = copies
        printing = [b for b in e.find_all("push button", dialog) if b.name.replace("&", "") == "Imprimer"]
        self.assertEqual(len(printing), 1, [b.name for b in e.find_all("push button", dialog)])
        printing[0].queryAction().doAction(0)
        harness.wait_until(lambda: not e.windows("^Imprimer$"), what="the print dialog to close")
        harness.wait_until(lambda: run("lpstat", "-o", QUEUE).stdout.strip() == "" and pdf_pages(self.output) > 0,
                           timeout=30, what="the printed file")

    def background_at(self, e):
        """The colour of the text area near its bottom right corner, far from any text."""
        import pyatspi
        x, y, width, height = e.text_area().queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        shot = os.path.join(e.dir, "screen.png")
        e.screenshot(shot)
        pixel = run("convert", shot, "-format", "%%[pixel:p{%d,%d}]" % (x + width - 40, y + height - 40), "info:")
        return pixel.stdout.strip()

    def test_font_and_colour_chosen_in_the_dialogs_show_and_print(self):
        e = self.editor().start()
        e.type("Bonjour été")
        harness.wait_until(lambda: e.caption() == "Vell Editor - TEXTE.TXT", what="the caption")

        self.choose_font(e, "DejaVu Serif", 2, "10,5")  # "Gras"
        self.choose_background(e, "#336699")
        harness.wait_until(lambda: self.background_at(e) in ("srgb(51,102,153)", "rgb(51,102,153)"),
                           what="the new background")

        self.print_copies(e, 2)
        self.assertEqual(pdf_pages(self.output), 2)
        for page in (1, 2):
            self.assertEqual(pdf_page_lines(self.output, page), ["Bonjour été"], "page %d" % page)
        self.assertEqual(pdf_fonts(self.output), ["DejaVuSerif-Bold"])
        small = pdf_word_height(self.output, "Bonjour")

        # Twice the size, to measure the 10.5 points against.
        self.choose_font(e, "DejaVu Serif", 2, "21", keys=("ctrl+p",))
        self.print_copies(e, 1)
        self.assertEqual(pdf_pages(self.output), 1)
        self.assertGreater(small, 0)
        self.assertAlmostEqual(small / pdf_word_height(self.output, "Bonjour"), 0.5, delta=0.005)
        self.assertTrue(e.running())


if __name__ == "__main__":
    harness.main()
