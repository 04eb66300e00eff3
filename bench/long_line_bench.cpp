// Files of very long lines in the real editor, beside a file of the same
// size in short lines and `vim -es -c q`: each opened through « Ouvrir » in
// a process of its own (wall time to the first screen drawn, peak memory),
// then « Enregistrer » into a copy compared byte for byte with the file,
// then keys at the end and in the middle of the first line, each timed with
// the repaint it causes. Prints medians; asserts nothing.
//
//   long_line_bench [--sizes-mb 10,100] [--runs 3] [--keys 10]
//                   [--shapes short,single,few] [--dir DIR]

#include "bench_support.h"

#include "app/QtEditor.h"
#include "editor/Editeur.h"
#include "services/QtCoreFileSystem.h"
#include "textarea/qt/QtTextControl.h"
#include "windows/MainWindow.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Sci = QsciScintillaBase;

double seconds(Clock::time_point since)
{
    // The steady clock does not jump when the system time is set, so a duration can't come out
    // negative.
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Minified JSON in UTF-8 with French words, some accents and a rare U+0085:
// one line (single), four lines (few) or lines of 40-100 bytes (short), CR
// LF between lines.
void generate(const QString &path, qsizetype bytes, const std::string &shape)
{
    // Every word ends in an ASCII byte and holds no character of more than two bytes; the trimming
    // at the end of the function counts on that second point.
    static const char *const words[] = {"\"nom\":",
                                        "\"valeur\":",
                                        "\"\xC3\xA9t\xC3\xA9\"",
                                        "12345,",
                                        "{",
                                        "},",
                                        "[",
                                        "],",
                                        "true,",
                                        "\"fen\xC3\xAAtre\",",
                                        "\"abc\",",
                                        "\"d\xC3\xA9j\xC3\xA0 vu\","};
    QByteArray text;
    // The loop stops after the word that reaches the size, so it overshoots by a few bytes at
    // most, and 64 spare bytes avoid a reallocation of the whole text.
    text.reserve(bytes + 64);
    // A fixed seed gives the same bytes for the same size and shape at each run; the 32-bit
    // arithmetic wraps around on purpose.
    quint32 seed = 7;
    // For few, 10,000,000 bytes give lines of at least 2,500,000 plus CR LF, so three line ends
    // fit and a fourth would fall past the end. For single, bytes + 1 is more than the loop lets a
    // line reach, so no line end is written.
    const qsizetype lineBytes = shape == "few" ? bytes / 4 : bytes + 1;
    qsizetype lineStart = 0;
    qsizetype shortLine = 70;
    while (text.size() < bytes) {
        seed = seed * 1103515245u + 12345u;
        // Now and then a U+0085, which the text keeps and shows as NEL.
        text += (seed >> 8) % 1000 == 0 ? "\xC2\x85" : words[(seed >> 16) % std::size(words)];
        const qsizetype wanted = shape == "short" ? shortLine : lineBytes;
        // A line ends after the word that reaches the wanted length, so it may run a few bytes
        // over. The second condition leaves room for a whole CR LF with text after it: the cut to
        // size can't split the pair, and the file doesn't end with a line end.
        if (text.size() - lineStart >= wanted && text.size() < bytes - 2) {
            text += "\r\n";
            lineStart = text.size();
            // The remainder is 0 to 60, so the next line aims at 40 to 100 bytes.
            shortLine = 40 + (seed >> 8) % 61;
        }
    }
    // The cut may fall inside a two-byte character, and half of one would not be valid UTF-8. The
    // steps below drop trailing continuation bytes, then the lead byte they belonged to. A text
    // ending in C3 loses that byte; one ending in a whole C3 A9 loses both, so the file may be up
    // to two bytes short of the size asked for.
    text.truncate(bytes);
    while (!text.isEmpty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.chop(1);
    if (!text.isEmpty() && static_cast<unsigned char>(text.back()) >= 0xC0)
        text.chop(1);
    QFile f(path);
    // A short file would falsify the figures, so a failed open or write ends the whole benchmark.
    // On success the file is closed on return, before an editor opens it.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        std::exit(1);
}

struct KeyCase {
    // Part of the names of the printed figures, which main() rebuilds from this same table to look
    // them up.
    const char *name;
    Qt::Key key;
    QString text;
};

// The order matters: the Backspaces take back the letters just typed, and Backspace-after-Enter
// joins the line that Enter split, so the later keys act on a very long line again. Delete has
// nothing to undo it.
const KeyCase keyCases[] = {
    {"letter", Qt::Key_E, QStringLiteral("e")},
    {"Backspace", Qt::Key_Backspace, QString()},
    {"Enter", Qt::Key_Return, QStringLiteral("\r")},
    {"Backspace-after-Enter", Qt::Key_Backspace, QString()},
    {"Delete", Qt::Key_Delete, QString()},
    {"Left", Qt::Key_Left, QString()},
    {"Right", Qt::Key_Right, QString()},
    {"Home", Qt::Key_Home, QString()},
    {"End", Qt::Key_End, QString()},
};

// Each key's worst and median time over `count` presses (one for Enter,
// Home and End), the repaint each causes included. The first edit away from
// Scintilla's gap moves the gap: the worst time holds that.
void pressKeys(QWidget *editor, bench::PaintCounter &paints, const char *where, int count)
{
    // The count must be at least 1, or there would be no time to take the worst of; main() raises
    // --keys to 1 if needed.
    for (const KeyCase &k : keyCases) {
        std::vector<double> times;
        const int before = paints.paints;
        for (int i = 0; i < count; ++i) {
            const auto start = Clock::now();
            QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier, k.text);
            QApplication::sendEvent(editor, &press);
            QKeyEvent release(QEvent::KeyRelease, k.key, Qt::NoModifier, k.text);
            QApplication::sendEvent(editor, &release);
            // The repaint asked for by the key runs here, inside the timed stretch.
            QApplication::processEvents();
            times.push_back(seconds(start) * 1000);
            // One Enter is matched by one Backspace, and a second Home or End would not move the
            // caret. The Backspace after Enter shares its key code with the plain one, so it is
            // told apart by name. With a single press, worst and median are the same figure.
            if (k.key == Qt::Key_Return || k.key == Qt::Key_Home || k.key == Qt::Key_End ||
                std::strcmp(k.name, "Backspace-after-Enter") == 0)
                break;
        }
        // Once sorted, the last time is the worst and the middle one the median: with 10 presses,
        // the sixth smallest. The paints are the total for all the presses, not for each.
        std::sort(times.begin(), times.end());
        std::printf("key_%s_%s=%.3f typical_%s_%s=%.3f paints_%s_%s=%d ", k.name, where, times.back(), k.name, where,
                    times[times.size() / 2], k.name, where, paints.paints - before);
    }
}

// Runs in the child process and prints one line of name=value figures, which main() collects by
// name. Opening comes first, then saving, then the keys, since the saved copy must match a text
// that no key has changed.
int runEditor(int argc, char **argv, const QString &file, const QString &copy, int keys)
{
    // Qt reads the platform's name when QApplication is constructed, so it has to be set before; a
    // value from the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    vell::installTextAccessibility();
    QApplication app(argc, argv);
    // The overrides hold pointers to these two objects, which are declared before the editor so
    // that they outlive it.
    bench::ChosenPath dialogs;
    vell::QtCoreFileSystem fileSystem;
    vell::PlatformOverrides overrides;
    overrides.dialogs = &dialogs;
    overrides.fileSystem = &fileSystem;
    vell::QtEditor vell(QStringList{QStringLiteral("long_line_bench")}, overrides);
    vell::Editeur &editor = vell.editor();
    vell::QtTextControl &text = vell.text();
    vell::MainWindow &window = vell.window();
    window.placeInitially();
    window.show();
    // The empty window is drawn before the clock starts, so the opening time leaves out the
    // launch.
    app.processEvents();
    auto *view = static_cast<QsciScintilla *>(text.widget());
    bench::PaintCounter paints;
    view->viewport()->installEventFilter(&paints);

    dialogs.path = file;
    auto start = Clock::now();
    editor.M11_Click();
    app.processEvents(); // the first screen of text drawn
    const double openSeconds = seconds(start);
    // The high-water mark of resident memory only rises, so it is read before saving and typing
    // can add to it.
    const long openKb = bench::statusKb("VmHWM:");
    std::printf("open=%.3f open_kb=%ld paints_open=%d rows=%ld ", openSeconds, openKb, paints.paints,
                view->SendScintilla(Sci::SCI_GETLINECOUNT));

    // Saved before any key, into a copy compared with the file.
    dialogs.path = copy;
    start = Clock::now();
    editor.M12_Click();
    std::printf("save=%.3f ", seconds(start));

    // The end of the first line, then its middle.
    text.setFocus();
    // Finds the first CR, or the end of the text if there is none, as with single. The text comes
    // in pieces, and the position is the length of the pieces already seen plus the index in this
    // one: a CR at index 20 after two pieces of 1000 characters gives 2020.
    const std::int64_t firstLineEnd = [&] {
        std::int64_t end = text.length();
        std::int64_t at = 0;
        text.readText(0, text.length(), [&](QStringView piece) {
            // Once the CR is found, the pieces that still come are passed over, or a later line's
            // CR would replace it.
            if (end != text.length())
                return;
            const qsizetype cr = piece.indexOf(u'\r');
            if (cr >= 0)
                end = at + cr;
            at += piece.size();
        });
        return end;
    }();
    text.setSelStart(firstLineEnd);
    app.processEvents();
    pressKeys(view, paints, "end", keys);
    // The middle is reckoned from the line's length before the keys at its end.
    text.setSelStart(firstLineEnd / 2);
    app.processEvents();
    pressKeys(view, paints, "middle", keys);

    std::printf("\n");
    return 0;
}

// Gives -1 when there are no values, as for a figure that no run printed. An even count takes the
// upper of the two middle values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // These five arguments must match the command line that the runs below build.
    if (argc == 5 && std::strcmp(argv[1], "--editor") == 0)
        return runEditor(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         std::atoi(argv[4]));
    bench::keepJournalsApart();
    std::vector<double> sizesMb{10, 100};
    int runs = 3;
    int keys = 10;
    std::vector<std::string> shapes{"short", "single", "few"};
    QString dir;
    // Options go in pairs with their values; a last option without a value is ignored, and so is
    // an unknown pair.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sizes-mb") == 0) {
            sizesMb.clear();
            for (const QByteArray &s : QByteArray(argv[i + 1]).split(','))
                sizesMb.push_back(s.toDouble());
        } else if (std::strcmp(argv[i], "--runs") == 0) {
            runs = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--keys") == 0) {
            keys = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--shapes") == 0) {
            shapes.clear();
            for (const QByteArray &s : QByteArray(argv[i + 1]).split(','))
                shapes.push_back(s.toStdString());
        } else if (std::strcmp(argv[i], "--dir") == 0) {
            dir = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    // The folder and all the files in it are removed when main() returns, even under --dir, which
    // only names the parent.
    QTemporaryDir temporary(dir.isEmpty() ? QDir::tempPath() + "/long_line_bench-XXXXXX" : dir + "/XXXXXX");
    const bool haveVim = std::system("command -v vim > /dev/null 2>&1") == 0;
    std::printf("median of %d runs; keys: %d presses each, with the repaint\n", runs, keys);
    for (const double mb : sizesMb) {
        // Opening times at this size by shape. The ratio printed below needs short to be measured
        // first, as in the default list.
        std::map<std::string, double> openOf;
        for (const std::string &shape : shapes) {
            const QString file = temporary.filePath(QString::fromStdString(shape) + ".txt");
            const QString copy = temporary.filePath(QString::fromStdString(shape) + "-saved.txt");
            generate(file, qsizetype(mb * 1e6), shape);
            std::map<std::string, std::vector<double>> values;
            std::vector<double> vim;
            bool identical = true;
            for (int r = 0; r < runs; ++r) {
                // A new process for each run, so that one run's peak memory does not carry over
                // into the next.
                const bench::Run editor = bench::runChild(
                    {argv[0], "--editor", file.toStdString(), copy.toStdString(), std::to_string(keys)}, true);
                for (const auto &[name, value] : bench::fields(editor.said))
                    values[name].push_back(value);
                values["peak_kb"].push_back(double(editor.peakKb));
                // One differing copy is enough for DIFFERENT: after it, cmp is no longer run.
                identical =
                    identical &&
                    std::system(("cmp -s '" + file.toStdString() + "' '" + copy.toStdString() + "'").c_str()) == 0;
                if (haveVim)
                    vim.push_back(bench::runChild({"vim", "-es", "-c", "q", file.toStdString()}, false).wall);
            }
            const double open = median(values["open"]);
            openOf[shape] = open;
            // Peaks come in units of 1024 bytes and sizes in 10^6: a peak of 204800 for a 100 MB
            // file prints as 200 MB and 2.10x the file.
            std::printf("\n%.0f MB, %s: open %.3f s (%.2fx short lines), vim -es %.3f s, peak %.0f MB (%.2fx the "
                        "file), rows %.0f, save %.3f s, saved file %s\n",
                        mb, shape.c_str(), open, open / openOf["short"], haveVim ? median(vim) : -1,
                        median(values["peak_kb"]) / 1024, median(values["peak_kb"]) * 1024 / (mb * 1e6),
                        median(values["rows"]), median(values["save"]), identical ? "identical" : "DIFFERENT");
            for (const char *where : {"end", "middle"}) {
                std::printf("  keys at the %s of the first line, worst / median ms (paints):", where);
                for (const KeyCase &k : keyCases) {
                    // Gives for instance letter_end, looked up as key_letter_end,
                    // typical_letter_end and paints_letter_end. The worst shown is the median over
                    // the runs of each run's worst.
                    const std::string name = std::string(k.name) + "_" + where;
                    std::printf(" %s %.1f / %.1f (%.0f)", k.name, median(values["key_" + name]),
                                median(values["typical_" + name]), median(values["paints_" + name]));
                }
                std::printf("\n");
            }
            std::fflush(stdout);
        }
    }
    return 0;
}
