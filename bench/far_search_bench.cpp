// Find, find next and replace all of marks near the end of large texts,
// through the whole editor, with the time of each step apart: the search
// itself, selecting the match, showing it; beside `grep -ci` on the same
// file, and replace all beside `cp` + `sync`. Short CR LF lines in
// Windows-1252, and the same text in UTF-8. Each size in a process of its
// own. Prints figures; asserts nothing but says whether each result held.
//
//   far_search_bench [--sizes-mb 1024,2253,4096] [--dir DIR]

#include "app/QtEditor.h"
#include "bench_support.h"
#include "editor/Editeur.h"
#include "search/Matcher.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char Mark[] = "ZQXJKV";

void note(const char *key, double value)
{
    std::printf("%s=%.6f\n", key, value);
    std::fflush(stdout);
}

// In a child: the editor on `file`, marks at `first` and `second`.
int runEditor(int argc, char **argv)
{
    const QString file = QString::fromLocal8Bit(argv[2]);
    const std::int64_t first = std::atoll(argv[3]);
    const std::int64_t second = std::atoll(argv[4]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::ChosenPath dialogs;
    bench::Silent messages;
    bench::HeldClipboard clipboard;
    vell::PlatformOverrides overrides;
    overrides.dialogs = &dialogs;
    overrides.messageBox = &messages;
    overrides.clipboard = &clipboard;
    vell::QtEditor vell(QStringList{QStringLiteral("far_search_bench")}, overrides);
    vell::Editeur &editor = vell.editor();
    vell::QtTextControl &text = vell.text();
    vell.window().placeInitially();
    vell.window().show();
    bench::PaintCounter paints;
    static_cast<QsciScintilla *>(text.widget())->viewport()->installEventFilter(&paints);
    bench::waitUntilIdle(paints);

    dialogs.path = file;
    double t = bench::nowSeconds();
    editor.click(vell::MenuItem::M11);
    bench::waitUntilIdle(paints);
    note("open", bench::nowSeconds() - t);
    note("utf8", editor.state().characterSet == vell::CharacterSet::Utf8);
    const QString mark = QString::fromLatin1(Mark);

    // The search alone, from the start to the first mark, then to the end.
    t = bench::nowSeconds();
    const std::int64_t at = vell::findInText(text, mark, 1, vell::CaseMode::IgnoreCase);
    note("search_first", bench::nowSeconds() - t);
    t = bench::nowSeconds();
    const std::int64_t none = vell::findInText(text, QStringLiteral("ABSENTQZX"), 1, vell::CaseMode::IgnoreCase);
    note("search_absent", bench::nowSeconds() - t);
    note("search_right", at == first + 1 && none == 0);

    // Selecting it and showing it, apart.
    t = bench::nowSeconds();
    text.setSelStart(at - 1);
    text.setSelLength(mark.size());
    note("select", bench::nowSeconds() - t);
    t = bench::nowSeconds();
    bench::waitUntilIdle(paints);
    note("show", bench::nowSeconds() - t);
    text.setSelStart(0);
    bench::waitUntilIdle(paints);

    // Find next as the user runs it, to each mark, until shown.
    vell::EditorState &state = editor.state();
    state.SearchText = mark;
    state.MatchPos = 0;
    t = bench::nowSeconds();
    editor.click(vell::MenuItem::M25);
    const double command = bench::nowSeconds() - t;
    bench::waitUntilIdle(paints);
    note("find_next_command", command);
    note("find_next", bench::nowSeconds() - t);
    const bool firstRight = text.selStart() == first && text.selText() == mark;
    t = bench::nowSeconds();
    editor.click(vell::MenuItem::M25);
    bench::waitUntilIdle(paints);
    note("find_next_last", bench::nowSeconds() - t);
    note("find_right", firstRight && text.selStart() == second && text.selText() == mark);

    clipboard.setText(QStringLiteral("REMPLI"));
    state.DialogAccepted = 0;
    state.MatchPos = 0;
    const std::int64_t length = text.length();
    t = bench::nowSeconds();
    editor.ReplaceLoop();
    bench::waitUntilIdle(paints);
    note("replace_all", bench::nowSeconds() - t);
    QString back;
    text.readText(second, second + 6, [&](QStringView p) { back += p; });
    note("replace_right", text.length() == length && back == QStringLiteral("REMPLI") &&
                              messages.last == QStringLiteral("Fin de recherche."));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 5 && !std::strcmp(argv[1], "--editor"))
        return runEditor(argc, argv);
    std::vector<long long> sizesMb = {1024, 2253, 4096};
    QString dir = QDir::tempPath();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--sizes-mb")) {
            sizesMb.clear();
            for (const QByteArray &s : QByteArray(argv[i + 1]).split(','))
                sizesMb.push_back(s.toLongLong());
        } else if (!std::strcmp(argv[i], "--dir")) {
            dir = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    bench::keepJournalsApart();
    QTemporaryDir work(dir + QStringLiteral("/vell-far-search-XXXXXX"));
    for (const long long mb : sizesMb) {
        const long long bytes = mb << 20;
        if (bench::availableBytes() < 3 * bytes || bench::freeDiskBytes(work.path()) < 3 * bytes) {
            std::printf("%lld MiB: skipped, not the memory or the disk for it\n", mb);
            continue;
        }
        const std::string cp1252 = work.path().toStdString() + "/texte-1252.txt";
        const std::string utf8 = work.path().toStdString() + "/texte-utf8.txt";
        // One mark a megabyte before the end, one that ends the text.
        const std::vector<long long> marks = {bytes - 1'000'000 + 17, bytes - 6};
        bench::generateFile(QString::fromStdString(cp1252), bytes, "twelve", marks);
        bench::runShell("iconv -f WINDOWS-1252 -t UTF-8 '" + cp1252 + "' > '" + utf8 + "'");
        for (const std::string &file : {cp1252, utf8}) {
            const bench::Run grep = bench::runShell("grep -ci " + std::string(Mark) + " '" + file + "' > /dev/null");
            const bench::Run cp = bench::runShell("cp '" + file + "' '" + file + ".copie' && sync");
            std::remove((file + ".copie").c_str());
            const bench::Run ed = bench::runChild(
                {argv[0], "--editor", file, std::to_string(marks[0]), std::to_string(marks[1])}, true, 600);
            const std::map<std::string, double> m = bench::fields(ed.said);
            const auto v = [&](const char *k) { return m.count(k) ? m.at(k) : -1.0; };
            std::printf("%lld MiB %s: open %.2f s; search to the first mark %.2f s, through the whole text %.2f s "
                        "(grep -ci %.2f s); select %.3f s, show %.3f s; find next %.2f s (the command %.2f s), to the "
                        "last mark %.2f s: %s; replace all %.2f s (cp + sync %.2f s): %s\n",
                        mb, v("utf8") > 0 ? "UTF-8" : "Windows-1252", v("open"), v("search_first"), v("search_absent"),
                        grep.wall, v("select"), v("show"), v("find_next"), v("find_next_command"), v("find_next_last"),
                        v("find_right") > 0 && v("search_right") > 0 ? "right" : "WRONG", v("replace_all"), cp.wall,
                        v("replace_right") > 0 ? "right" : "WRONG");
            std::fflush(stdout);
        }
        std::remove(cp1252.c_str());
        std::remove(utf8.c_str());
    }
    return 0;
}
