// Files of a given shape and size through the whole editor, each run in a
// process of its own: Open from the menu until the first screen of text is
// drawn and the program is idle, the peak memory, each key of a list at the
// end of the text and in its middle with the repaint it causes, find and
// find next to marks near and at the very end, the last characters
// selected with the keyboard, characters typed at the end, replace all of
// the marks and two saves, beside `vim -es -c q` and `cp` + `sync` on the
// same file in the same run. What each step should leave is checked: the
// text read back, the selection, the places found, and the saved files
// against the file they came from, byte for byte. Prints figures and
// whether each check held; asserts nothing.
//
//   scale_bench [--shape short|single|few|french|c1] [--size 100MB[,2.2GiB...]] [--runs 3] [--dir DIR]
//               [--keys 9] [--timeout 600]
//
// The shapes are those of bench_support.h. A size is skipped when the
// machine lacks the memory or the disk for it; a run that takes longer than
// the timeout is stopped and shows what it measured until then.
// QT_QPA_PLATFORM chooses the platform (offscreen when unset); run under
// xvfb-run for X11.

#include "app/QtEditor.h"
#include "bench_support.h"
#include "editor/Editeur.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using bench::nowSeconds;

const char Mark[] = "ZQXJKV";
const char Replacement[] = "REMPLI"; // as long as the mark: the marks keep their offsets
const char TypedAtEnd[] = "Fin";

// Printed as soon as measured, so that a run stopped by the timeout still
// shows what it got through.
void note(const std::string &key, double value)
{
    std::printf("%s=%.6f\n", key.c_str(), value);
    std::fflush(stdout);
}

struct KeyCase {
    const char *name;
    Qt::Key key;
    const char *text;
};

// Each round leaves the text as it was: the letter and Enter are taken back
// by the Backspace after them; what Delete takes is put back, untimed.
const KeyCase keyCases[] = {
    {"letter", Qt::Key_E, "e"},      {"Backspace", Qt::Key_Backspace, ""},
    {"Enter", Qt::Key_Return, "\r"}, {"Backspace-line-end", Qt::Key_Backspace, ""},
    {"Delete", Qt::Key_Delete, ""},  {"Left", Qt::Key_Left, ""},
    {"Right", Qt::Key_Right, ""},    {"Up", Qt::Key_Up, ""},
    {"Down", Qt::Key_Down, ""},      {"Home", Qt::Key_Home, ""},
    {"End", Qt::Key_End, ""},
};

void sendKey(QWidget *editor, Qt::Key key, const char *text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString::fromLatin1(text));
    QApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString::fromLatin1(text));
    QApplication::sendEvent(editor, &release);
}

// The key and the repaint it causes, in milliseconds.
double pressKey(QWidget *editor, const KeyCase &k)
{
    const double start = nowSeconds();
    sendKey(editor, k.key, k.text);
    QApplication::processEvents();
    return (nowSeconds() - start) * 1000;
}

QString readBack(const vell::QtTextControl &text, std::int64_t from, std::int64_t to)
{
    QString read;
    text.readText(std::max<std::int64_t>(from, 0), std::min(to, text.length()),
                  [&](QStringView piece) { read += piece; });
    return read;
}

// The keys at one place, `rounds` times over: the worst of each key after
// the very first key of all, which is given apart (in the middle it moves
// Scintilla's gap). The letter must land at the caret, and Enter must put
// `lineEnd` there.
void timeKeys(QWidget *editor, vell::QtTextControl &text, std::int64_t caret, const std::string &where, int rounds,
              const QString &lineEnd, bench::PaintCounter &paints)
{
    text.setSelStart(caret);
    QApplication::processEvents();
    const std::int64_t length = text.length();
    double first = -1;
    bool letterLanded = true, lineEndLanded = true;
    for (const KeyCase &k : keyCases) {
        std::vector<double> times;
        const int paintsBefore = paints.paints;
        for (int r = 0; r < rounds; ++r) {
            // Letters and line ends pile up for the Backspaces after them;
            // the moves and Delete start from the same place every round.
            const bool typing = k.key == Qt::Key_E || k.key == Qt::Key_Return || k.key == Qt::Key_Backspace;
            if (!typing)
                text.setSelStart(caret);
            const std::int64_t at = text.selStart();
            const QString next = k.key == Qt::Key_Delete ? readBack(text, caret, caret + 2) : QString();
            const std::int64_t before = text.length();
            const double ms = pressKey(editor, k);
            if (first < 0)
                first = ms;
            else
                times.push_back(ms);
            if (k.key == Qt::Key_E)
                letterLanded =
                    letterLanded && text.length() == before + 1 && readBack(text, at, at + 1) == QStringLiteral("e");
            if (k.key == Qt::Key_Return)
                lineEndLanded = lineEndLanded && text.length() == before + lineEnd.size() &&
                                readBack(text, at, at + lineEnd.size()) == lineEnd;
            if (k.key == Qt::Key_Delete && text.length() != before) {
                text.setSelStart(caret);
                text.setSelText(next.left(qsizetype(before - text.length())));
            }
        }
        note(where + "_" + k.name, times.empty() ? 0 : *std::max_element(times.begin(), times.end()));
        note(where + "_" + k.name + "_median", bench::median(times));
        note(where + "_" + k.name + "_paints", paints.paints - paintsBefore);
    }
    note(where + "_first", first);
    note(where + "_letter_right", letterLanded);
    note(where + "_line_end_right", lineEndLanded);
    note(where + "_unchanged", text.length() == length);
}

// Until the screen has been drawn at least once more, then until the
// events queued meanwhile, and the repaints they cause, have run.
void waitUntilDrawnAndIdle(bench::PaintCounter &paints)
{
    const int before = paints.paints;
    while (paints.paints == before)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    bench::waitUntilIdle(paints);
}

int runEditor(int argc, char **argv)
{
    const QString file = QString::fromLocal8Bit(argv[2]);
    const QString saved = QString::fromLocal8Bit(argv[3]);
    const QString replaced = QString::fromLocal8Bit(argv[4]);
    const std::int64_t firstMark = std::atoll(argv[5]);
    const std::int64_t secondMark = std::atoll(argv[6]);
    const int rounds = std::atoi(argv[7]);
    const double launched = std::atof(qgetenv("BENCH_START").constData());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    vell::installTextAccessibility();
    QApplication app(argc, argv);
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    bench::ChosenPath dialogs;
    bench::Silent messages;
    bench::HeldClipboard clipboard;
    vell::PlatformOverrides overrides;
    overrides.dialogs = &dialogs;
    overrides.messageBox = &messages;
    overrides.clipboard = &clipboard;
    vell::QtEditor vell(QStringList{QStringLiteral("scale_bench")}, overrides);
    vell::Editeur &editor = vell.editor();
    vell::QtTextControl &text = vell.text();
    vell.window().placeInitially();
    vell.window().show();
    text.setFocus();
    QWidget *view = text.widget();
    bench::PaintCounter paints;
    static_cast<QsciScintilla *>(view)->viewport()->installEventFilter(&paints);
    waitUntilDrawnAndIdle(paints);
    note("base_kb", double(bench::statusKb("VmHWM:")));

    // The file's own last characters, one byte one character in every
    // shape, and the line end Enter should type: the first the file holds,
    // LF when it holds none.
    QString fileEnd;
    QString lineEnd = QStringLiteral("\n");
    {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly) && f.seek(f.size() - 6))
            fileEnd = QString::fromLatin1(f.read(6));
        const QByteArray start = f.seek(0) ? f.read(1 << 24) : QByteArray();
        const qsizetype cr = start.indexOf('\r'), lf = start.indexOf('\n');
        const qsizetype end = cr < 0 ? lf : lf < 0 ? cr : std::min(cr, lf);
        if (end >= 0)
            lineEnd = start.mid(end, 2) == "\r\n" ? QStringLiteral("\r\n") : QString(QLatin1Char(start[end]));
    }

    dialogs.path = file;
    double t = nowSeconds();
    editor.click(vell::MenuItem::M11);
    if (text.length() == 0) {
        note("open_failed", 1);
        return 1;
    }
    waitUntilDrawnAndIdle(paints);
    const double idle = nowSeconds();
    note("open", idle - t);
    note("launch_to_idle", idle - launched);
    note("open_kb", double(bench::statusKb("VmHWM:")));
    const std::int64_t length = text.length();
    note("chars", double(length));
    note("large", text.diagnostics().largeDocument());

    timeKeys(view, text, length, "end", rounds, lineEnd, paints);
    // Not between the CR and the LF of a line end.
    std::int64_t middle = length / 2;
    if (readBack(text, middle - 1, middle) == QStringLiteral("\r"))
        ++middle;
    timeKeys(view, text, middle, "middle", rounds, lineEnd, paints);

    // Every shape is Windows-1252: one character a byte, so the marks'
    // offsets are their places.
    vell::EditorState &state = editor.state();
    state.SearchText = QString::fromLatin1(Mark);
    state.MatchPos = 0;
    t = nowSeconds();
    editor.click(vell::MenuItem::M25);
    note("find", nowSeconds() - t);
    const std::int64_t found = text.selStart();
    const bool foundMark = text.selText() == state.SearchText;
    t = nowSeconds();
    editor.click(vell::MenuItem::M25);
    note("find_next", nowSeconds() - t);
    note("found_at", double(found));
    note("found_next_at", double(text.selStart()));
    note("found_text", foundMark && text.selText() == state.SearchText);
    note("found_right", found == firstMark && text.selStart() == secondMark);

    // The last characters selected as a user does: Ctrl+End, then
    // Shift+Left six times.
    sendKey(view, Qt::Key_End, "", Qt::ControlModifier);
    for (int k = 0; k < 6; ++k)
        sendKey(view, Qt::Key_Left, "", Qt::ShiftModifier);
    QApplication::processEvents();
    note("last_selected",
         text.selStart() == length - 6 && text.selLength() == 6 && text.selText() == fileEnd && fileEnd.size() == 6);

    dialogs.path = saved;
    t = nowSeconds();
    editor.click(vell::MenuItem::M12);
    note("save", nowSeconds() - t);

    sendKey(view, Qt::Key_End, "", Qt::ControlModifier);
    for (const char *c = TypedAtEnd; *c; ++c)
        sendKey(view, Qt::Key(QChar::toUpper(char16_t(*c))), std::string(1, *c).c_str());
    QApplication::processEvents();
    const qsizetype typed = qsizetype(std::strlen(TypedAtEnd));
    note("typed_at_end", text.length() == length + typed && text.selStart() == length + typed &&
                             readBack(text, length - 6, length + typed) == fileEnd + QLatin1String(TypedAtEnd));

    state.ReplaceText = QString::fromLatin1(Replacement);
    clipboard.setText(state.ReplaceText);
    state.DialogAccepted = 0;
    state.MatchPos = 0;
    messages.last.clear();
    t = nowSeconds();
    editor.ReplaceLoop();
    note("replace_all", nowSeconds() - t);
    note("replace_message", messages.last == QStringLiteral("Fin de recherche."));
    note("replaced_right", readBack(text, firstMark, firstMark + 6) == QLatin1String(Replacement) &&
                               readBack(text, secondMark, secondMark + 6) == QLatin1String(Replacement) &&
                               text.length() == length + typed);
    dialogs.path = replaced;
    t = nowSeconds();
    editor.click(vell::MenuItem::M12);
    note("save_after_replace", nowSeconds() - t);
    note("peak_kb", double(bench::statusKb("VmHWM:")));
    note("recounts", double(text.diagnostics().missedChangeRecounts()));
    note("guessed", double(text.diagnostics().guessedChanges()));
    note("done", 1);
    return 0;
}

struct Figures {
    std::map<std::string, std::vector<double>> values;
    double m(const std::string &key) const
    {
        const auto found = values.find(key);
        return found == values.end() ? -1 : bench::median(found->second);
    }
    bool has(const std::string &key) const { return values.count(key) > 0; }
    // Held in every run that got to it; "not reached" when none did.
    const char *held(const std::string &key) const
    {
        const auto found = values.find(key);
        if (found == values.end())
            return "not reached";
        return std::all_of(found->second.begin(), found->second.end(), [](double v) { return v == 1; }) ? "yes" : "NO";
    }
};

std::string seconds(double s)
{
    if (s < 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, s < 10 ? "%.2f s" : "%.1f s", s);
    return text;
}

std::string millis(const Figures &f, const std::string &key)
{
    if (!f.has(key))
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", f.m(key));
    return text;
}

std::string sizeName(long long bytes)
{
    char text[32];
    if (bytes >= 1073741824LL)
        std::snprintf(text, sizeof text, "%.1f GiB", bytes / 1073741824.0);
    else
        std::snprintf(text, sizeof text, "%.0f MB", bytes / 1e6);
    return text;
}

struct SizeResult {
    long long bytes = 0;
    bool measured = false;
    double open = -1;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc == 8 && std::strcmp(argv[1], "--editor") == 0)
        return runEditor(argc, argv);
    bench::keepJournalsApart();

    std::string shape = "short";
    std::vector<long long> sizes = {100'000'000};
    int runs = 3;
    int rounds = 9;
    double timeout = 600;
    QString dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--shape")
            shape = argv[i + 1];
        else if (a == "--size") {
            sizes.clear();
            for (QByteArray s : QByteArray(argv[i + 1]).split(',')) {
                const bool gib = s.endsWith("GiB");
                s.chop(gib ? 3 : s.endsWith("MB") ? 2 : 0);
                sizes.push_back((long long)(s.toDouble() * (gib ? 1073741824.0 : 1e6)));
            }
        } else if (a == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--keys")
            rounds = std::max(2, std::atoi(argv[i + 1]));
        else if (a == "--timeout")
            timeout = std::atof(argv[i + 1]);
        else if (a == "--dir")
            dir = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir temporary((dir.isEmpty() ? QDir::tempPath() : dir) + QStringLiteral("/vell-scale-XXXXXX"));
    dir = temporary.path();
    const bool haveVim = std::system("command -v vim > /dev/null 2>&1") == 0;
    std::printf("shape %s, platform %s, %d runs, keys %d times each, timeout %.0f s a run\n", shape.c_str(),
                qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? "offscreen" : qgetenv("QT_QPA_PLATFORM").constData(),
                runs, rounds, timeout);
    std::vector<SizeResult> results;
    std::vector<std::string> rows;
    for (const long long bytes : sizes) {
        SizeResult result;
        result.bytes = bytes;
        // The editor's peak (the text, its index, the read file until the
        // text is built) and room for the rest of the machine; vim takes
        // less. Shape c1 is three bytes a character in the control.
        const std::int64_t needed = std::int64_t((shape == "c1" ? 4.5 : 2.6) * double(bytes)) + (std::int64_t(1) << 29);
        // The file, the copy and one saved file at a time.
        const std::int64_t disk = 3 * bytes + (std::int64_t(1) << 30);
        if (bench::availableBytes() < needed || bench::freeDiskBytes(dir) < disk) {
            std::printf("\n%s skipped: %.0f MB of memory available (%.0f MB wanted), %.0f MB of disk free in %s "
                        "(%.0f MB wanted)\n",
                        sizeName(bytes).c_str(), bench::availableBytes() / 1e6, needed / 1e6,
                        bench::freeDiskBytes(dir) / 1e6, qPrintable(dir), disk / 1e6);
            results.push_back(result);
            continue;
        }
        const QString file = dir + QStringLiteral("/scale-%1-%2.txt").arg(QString::fromStdString(shape)).arg(bytes);
        // One mark a megabyte before the end, one that ends the text.
        const std::vector<long long> marks = {bytes - 1'000'000 + 17, bytes - 6};
        double t = nowSeconds();
        bench::generateFile(file, bytes, shape, marks);
        std::printf("\n%s (%lld bytes) generated in %.1f s in %s\n", sizeName(bytes).c_str(), bytes, nowSeconds() - t,
                    qPrintable(dir));
        const std::string f = file.toStdString();
        const std::string saved = (dir + QStringLiteral("/saved.txt")).toStdString();
        const std::string replaced = (dir + QStringLiteral("/replaced.txt")).toStdString();
        const std::string copy = (dir + QStringLiteral("/copy.txt")).toStdString();
        std::vector<bench::Overwrite> replacedMarks;
        for (const long long mark : marks)
            replacedMarks.push_back({mark, Replacement});
        std::vector<double> vims, vimPeaks, cps;
        Figures ed;
        int finished = 0, stopped = 0, skipped = 0;
        std::string savedSame = "not reached", replacedSame = "not reached";
        auto verdict = [](std::string &so_far, bool same) {
            if (so_far != "NO")
                so_far = same ? "yes" : "NO";
        };
        for (int run = 0; run < runs; ++run) {
            if (bench::availableBytes() < needed) {
                std::printf("run %d skipped: %.0f MB of memory available now\n", run + 1,
                            bench::availableBytes() / 1e6);
                ++skipped;
                continue;
            }
            bench::runShell("cat '" + f + "' > /dev/null");
            cps.push_back(bench::runShell("cp '" + f + "' '" + copy + "' && sync").wall);
            std::remove(copy.c_str());
            if (haveVim) {
                const bench::Run vim = bench::runChild({"vim", "-es", "-c", "q", f}, false, timeout);
                if (vim.timedOut)
                    std::printf("run %d: vim stopped after %.0f s\n", run + 1, timeout);
                else {
                    vims.push_back(vim.wall);
                    vimPeaks.push_back(vim.peakKb / 1024.0);
                }
            }
            const bench::Run run_ = bench::runChild({argv[0], "--editor", f, saved, replaced, std::to_string(marks[0]),
                                                     std::to_string(marks[1]), std::to_string(rounds)},
                                                    true, timeout);
            const auto said = bench::fields(run_.said);
            for (const auto &[key, value] : said)
                ed.values[key].push_back(value);
            ed.values["child_peak_kb"].push_back(double(run_.peakKb));
            if (said.count("done")) {
                ++finished;
            } else if (run_.timedOut) {
                ++stopped;
                std::printf("run %d stopped after %.0f s; it got through:", run + 1, timeout);
                for (const auto &[key, value] : said)
                    if (key.find("_paints") == std::string::npos && key.find("_median") == std::string::npos)
                        std::printf(" %s=%.4g", key.c_str(), value);
                std::printf("\n");
            } else {
                std::printf("run %d ended early: %s\n", run + 1, run_.said.c_str());
            }
            long long differs = 0;
            if (said.count("save")) {
                const bool same = bench::holdsEdited(f, saved, {}, "", differs);
                verdict(savedSame, same);
                if (!same)
                    std::printf("run %d: the saved file differs from the file opened at byte %lld\n", run + 1, differs);
            }
            if (said.count("save_after_replace")) {
                const bool same = bench::holdsEdited(f, replaced, replacedMarks, TypedAtEnd, differs);
                verdict(replacedSame, same);
                if (!same)
                    std::printf("run %d: the file saved after replace all differs from what it should hold at byte "
                                "%lld\n",
                                run + 1, differs);
            }
            std::remove(saved.c_str());
            std::remove(replaced.c_str());
        }
        QFile::remove(file);
        if (finished + stopped == 0) {
            results.push_back(result);
            continue;
        }
        result.measured = finished > 0 || ed.has("open");
        result.open = ed.m("open");
        results.push_back(result);
        const double fileMb = double(bytes) / 1048576.0;
        const double vim = bench::median(vims);
        std::printf("%d runs finished, %d stopped by the timeout, %d skipped for memory\n", finished, stopped, skipped);
        std::printf("vim -es -c q %s (peak %.0f MB, %.2f x the file); cp + sync %s\n", seconds(vim).c_str(),
                    bench::median(vimPeaks), bench::median(vimPeaks) / fileMb, seconds(bench::median(cps)).c_str());
        if (ed.has("open"))
            std::printf("editor: open %s (%.2f x vim), launch to idle %s, peak during open %.0f MB (%.2f x the file; "
                        "%.0f MB before it), peak overall %.0f MB; %s document, %.0f characters\n",
                        seconds(ed.m("open")).c_str(), ed.m("open") / vim, seconds(ed.m("launch_to_idle")).c_str(),
                        ed.m("open_kb") / 1024, ed.m("open_kb") / 1024 / fileMb, ed.m("base_kb") / 1024,
                        ed.m("child_peak_kb") / 1024, ed.m("large") == 1 ? "large" : "small", ed.m("chars"));
        // Each run's figures, for how far the machine's other work moved them.
        for (const char *key : {"open", "find", "save"}) {
            const auto found = ed.values.find(key);
            if (found == ed.values.end())
                continue;
            std::printf("  %s in each run:", key);
            for (const double v : found->second)
                std::printf(" %s", seconds(v).c_str());
            std::printf("\n");
        }
        std::printf("  vim in each run:");
        for (const double v : vims)
            std::printf(" %s", seconds(v).c_str());
        std::printf("\n");
        for (const std::string where : {"end", "middle"}) {
            std::printf(
                "  keys at the %-6s (ms with the repaint, worst / median of %d rounds, the first letter apart):",
                where.c_str(), rounds);
            for (const KeyCase &k : keyCases)
                std::printf(" %s %s/%s", k.name, millis(ed, where + "_" + k.name).c_str(),
                            millis(ed, where + "_" + k.name + "_median").c_str());
            std::printf("\n    paints of the viewport in the rounds:");
            for (const KeyCase &k : keyCases)
                std::printf(" %s %.0f", k.name, ed.m(where + "_" + k.name + "_paints"));
            std::printf("\n    first key %s ms; the letter where the caret was: %s; Enter's line end there: %s; "
                        "text as before: %s\n",
                        millis(ed, where + "_first").c_str(), ed.held(where + "_letter_right"),
                        ed.held(where + "_line_end_right"), ed.held(where + "_unchanged"));
        }
        std::printf("  find %s, find next %s (at %.0f and %.0f, marks at %lld and %lld: %s; the mark selected: %s)\n",
                    seconds(ed.m("find")).c_str(), seconds(ed.m("find_next")).c_str(), ed.m("found_at"),
                    ed.m("found_next_at"), marks[0], marks[1], ed.held("found_right"), ed.held("found_text"));
        std::printf("  last 6 characters selected: %s; typed at the end: %s; replace all %s (finished: %s; "
                    "replaced: %s)\n",
                    ed.held("last_selected"), ed.held("typed_at_end"), seconds(ed.m("replace_all")).c_str(),
                    ed.held("replace_message"), ed.held("replaced_right"));
        std::printf("  save %s, save after replace all %s; saved file byte for byte: %s; after replace all: %s; "
                    "recounts %.0f, guessed %.0f\n",
                    seconds(ed.m("save")).c_str(), seconds(ed.m("save_after_replace")).c_str(), savedSame.c_str(),
                    replacedSame.c_str(), ed.m("recounts"), ed.m("guessed"));
        std::fflush(stdout);

        char row[1024];
        const auto worst = [&](const std::string &where) {
            double w = -1;
            for (const KeyCase &k : keyCases)
                if (ed.has(where + "_" + k.name))
                    w = std::max(w, ed.m(where + "_" + k.name));
            char text[32] = "-";
            if (w >= 0)
                std::snprintf(text, sizeof text, "%.2f", w);
            return std::string(text);
        };
        std::snprintf(row, sizeof row,
                      "| %s | %d/%d | %s | %s | %.0f MB (%.2fx) | %s | %.0f MB | %s | %s | %s | %s | %s | %s |",
                      sizeName(bytes).c_str(), finished, finished + stopped, seconds(ed.m("open")).c_str(),
                      seconds(ed.m("launch_to_idle")).c_str(), ed.m("open_kb") / 1024, ed.m("open_kb") / 1024 / fileMb,
                      seconds(vim).c_str(), bench::median(vimPeaks), seconds(bench::median(cps)).c_str(),
                      worst("end").c_str(), worst("middle").c_str(), millis(ed, "middle_first").c_str(),
                      seconds(ed.m("save")).c_str(), seconds(ed.m("replace_all")).c_str());
        rows.push_back(row);
    }
    std::printf("\n| size | runs done | open | launch to idle | peak during open | vim -es | vim peak | cp + sync | "
                "worst key at end (ms) | worst key in middle (ms) | first key in middle (ms) | save | replace all |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const std::string &row : rows)
        std::printf("%s\n", row.c_str());
    // Linear in size: the largest against the smallest measured of 1 GiB or more.
    const SizeResult *small = nullptr, *large = nullptr;
    for (const SizeResult &r : results)
        if (r.measured && r.open > 0 && r.bytes >= 1073741824LL) {
            if (!small || r.bytes < small->bytes)
                small = &r;
            if (!large || r.bytes > large->bytes)
                large = &r;
        }
    if (small && large && small != large) {
        const double sizeRatio = double(large->bytes) / double(small->bytes);
        const double timeRatio = large->open / small->open;
        std::printf("\nopen of %s against %s: %.2f times the time for %.2f times the size (within %.2f times: %s)\n",
                    sizeName(large->bytes).c_str(), sizeName(small->bytes).c_str(), timeRatio, sizeRatio,
                    sizeRatio * 1.125, timeRatio <= sizeRatio * 1.125 ? "yes" : "NO");
    }
    return 0;
}
