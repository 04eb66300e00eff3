"""The journal on large texts, on the real program: a key in a 1 GiB file
and a run of replace-alls on 10 MB, each killed and offered back."""

import os
import sys
import time

import harness
from test_files import read, write
from test_journal import record_types

GIB = 1 << 30


def last_check_length(path):
    """The text's length the journal's last whole check gives, or None."""
    try:
        data = read(path)
    except FileNotFoundError:
        return None
    length = None
    at = 12  # magic and version
    while at + 9 <= len(data):
        size = int.from_bytes(data[at:at + 8], "little")
        end = at + 9 + size + 8
        if end > len(data):
            break
        if chr(data[at + 8]) == "C":
            length = int.from_bytes(data[at + 9:at + 17], "little")
        at = end
    return length


class LargeJournal(harness.EditorTestCase):

    def save_over_itself(self, e):
        e.key("alt+f", "e")  # "&Enregistrer...", proposing the document's own name
        e.activate(e.wait_window("^Enregistrer$"))
        e.key("Return")
        e.message_box()  # the file is there: replace it?
        e.key("alt+o")

    def test_a_key_in_a_gigabyte_file_writes_little_and_comes_back(self):
        e = self.editor()
        path = e.path("giga.txt")
        piece = b"".join(b"ligne %06d de texte, la suite\r\n" % n for n in range(32768))
        with open(path, "wb") as f:
            while f.tell() + len(piece) <= GIB:
                f.write(piece)
        size = os.path.getsize(path)
        e.args = [path]
        e.start()
        harness.wait_until(lambda: e.caption() == "Vell Editor - " + path.upper(), timeout=120, what="the open")
        e.key("ctrl+Home")
        e.type("x")

        def written():
            journals = e.journals()
            return len(journals) == 1 and "E" in record_types(journals[0])
        harness.wait_until(written, timeout=60, what="the key in the journal")
        journal = os.path.getsize(e.journals()[0])
        self.assertLess(journal, 4096)
        e.process.kill()
        e.process.wait(harness.STEP_TIMEOUT)

        started = time.monotonic()
        again = self.editor(after=e).start(answer="alt+o")
        harness.wait_until(lambda: again.caption() == "Vell Editor - " + path.upper(), timeout=120,
                           what="the text back")
        recovered = time.monotonic() - started
        self.save_over_itself(again)
        harness.wait_until(lambda: os.path.getsize(path) == size + 1 and not again.journals(), timeout=120,
                           what="the text saved")
        with open(path, "rb") as f:
            self.assertEqual(f.read(len(piece) + 1), b"x" + piece)
            f.seek(size + 1 - len(piece))
            self.assertEqual(f.read(), piece)
        print("\n1 GiB file, one key: journal of %d bytes; recovered in %.1f s (start to window)"
              % (journal, recovered), file=sys.stderr)

    def test_a_gigabyte_text_comes_back_where_its_open_fits(self):
        # The open of this file fits from about 1,800 MiB of address space;
        # its recovery, which held the file beside the text, needed 3.8 GiB.
        limit = 2000 << 20
        e = self.editor(address_space=limit)
        path = e.path("giga.txt")
        piece = b"".join(b"ligne %06d de texte, la suite\r\n" % n for n in range(32768))
        with open(path, "wb") as f:
            while f.tell() + len(piece) <= GIB:
                f.write(piece)
        e.args = [path]
        e.start()
        harness.wait_until(lambda: e.caption() == "Vell Editor - " + path.upper(), timeout=120, what="the open")
        e.key("ctrl+End")
        e.type("x")

        def written():
            journals = e.journals()
            return len(journals) == 1 and "E" in record_types(journals[0])
        harness.wait_until(written, timeout=60, what="the key in the journal")
        e.process.kill()
        e.process.wait(harness.STEP_TIMEOUT)
        again = self.editor(after=e, address_space=limit).start(answer="alt+o")
        harness.wait_until(lambda: again.caption() == "Vell Editor - " + path.upper(), timeout=120,
                           what="the text back")
        self.assertFalse(again.find_all("alert"))

    def test_twenty_replace_alls_on_ten_megabytes_keep_the_journal_small(self):
        e = self.editor()
        path = e.path("dix.txt")
        words = ("chat", "chien", "loup")
        content = "un chat noir, " * (10 * 1000 * 1000 // 14)
        write(path, content.encode("ascii"))
        e.args = [path]
        e.start()
        harness.wait_until(lambda: e.caption() == "Vell Editor - " + path.upper(), timeout=60, what="the open")
        text = content
        for n in range(20):
            sought, replacement = words[n % 3], words[(n + 1) % 3]
            e.key("alt+e", "m")  # "Re&mplacer..."
            e.wait_window("^Remplacer\\.\\.\\.$")
            for box, value, next_key in (("Texte à chercher :", sought, "alt+l"), ("Remplacer par :", replacement, None)):
                field = e.find("text", box)
                e.wait_focus(field)
                e.key("ctrl+a")
                e.type(value)
                harness.wait_until(lambda: field.queryText().getText(0, -1) == value, what="the typed " + value)
                if next_key:
                    e.key(next_key)
            e.key("alt+r")  # "&Remplacer tout"
            title, labels = e.message_box(timeout=120)
            self.assertIn("Fin de recherche.", labels)
            e.key("Return")
            harness.wait_until(lambda: not e.find_all("alert"), what="the box to close")
            text = text.replace(sought, replacement)
        harness.wait_until(lambda: len(e.journals()) == 1 and last_check_length(e.journals()[0]) == len(text),
                           timeout=60, what="the last replace all in the journal")
        journal = os.path.getsize(e.journals()[0])
        # Each replace all records 10 MB; the journal is written afresh once
        # it passes three times the text, so at most one more replace all's
        # record lies on top of that when it is looked at.
        self.assertLess(journal, 5 * len(text))
        e.process.kill()
        e.process.wait(harness.STEP_TIMEOUT)

        started = time.monotonic()
        again = self.editor(after=e).start(answer="alt+o")
        recovered = time.monotonic() - started
        self.assertEqual(again.text(), text)
        print("\n20 replace-alls on 10 MB: journal of %.1f MB; recovered in %.1f s (start to window)"
              % (journal / 1e6, recovered), file=sys.stderr)


if __name__ == "__main__":
    harness.main()
