// Replace all and find next on the real text control, offscreen, with the
// same job done by vim and sed on the same file in the same run. Prints
// figures; asserts nothing beyond checking that every result is right.
//
//   search_bench [--megabytes-replace N] [--megabytes-find N]

#include "editor/Editeur.h"
#include "search/CaseFolding.h"
#include "search/FindFrom.h"
#include "search/Matcher.h"
#include "search/ReplaceAll.h"
#include "search/SearchDialogLogic.h"
#include "textarea/qt/QtTextControl.h"

#include "Fakes.h"
#include "LoadText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vell;

namespace {

// A French-looking text, lines of words, the same at every run.
QString makeText(qsizetype size)
{
    static const char *const words[] = {
        "le",       "la",        "les",      "de",     "des",         "une",    "un",      "et",      "en",
        "pour",     "dans",      "que",      "qui",    "sur",         "pas",    "texte",   "fichier", "fenêtre",
        "chercher", "remplacer", "suivant",  "ouvrir", "enregistrer", "police", "couleur", "fond",    "imprimer",
        "ligne",    "mot",       "page",     "lettre", "écrire",      "lire",   "avec",    "sans",    "mais",
        "donc",     "or",        "ni",       "car",    "quand",       "comme",  "aussi",   "très",    "bien",
        "tout",     "rien",      "jour",     "nuit",   "matin",       "soir",   "maison",  "jardin",  "arbre",
        "fleur",    "rivière",   "montagne", "ciel",   "soleil",      "avoir",  "un",      "oui",     "non",
        "grand",    "petit",     "bois",     "pain",   "chat",        "vin",    "lait",    "sol",     "mur",
        "lit",      "nous",      "fait",     "puis",   "ainsi",
    };
    // The accented words are UTF-8 in the source, so each is decoded with fromUtf8 when it is
    // appended.
    constexpr int wordCount = int(std::size(words));
    QString text;
    // The last word can run past size; the extra 100 units leave room for it, so the buffer does
    // not grow at the end.
    text.reserve(size + 100);
    std::uint32_t state = 12345;
    int column = 0;
    while (text.size() < size) {
        // Unsigned arithmetic wraps modulo 2^32, and the seed is constant, so every run gets the
        // same sequence. The low bits of such a generator repeat quickly, hence the shift by 8
        // before a word is picked.
        state = state * 1664525u + 1013904223u;
        text += QString::fromUtf8(words[(state >> 8) % wordCount]);
        // Each word counts as 6 columns whatever its length, so a line ends after 12 words: 11
        // give 66, 12 give 72, which is over 70.
        column += 6;
        if (column > 70) {
            text += QLatin1Char('\n');
            column = 0;
        } else {
            text += QLatin1Char(' ');
        }
    }
    // The loop leaves at least size units. Cutting to size - 1, inside a word if need be, and
    // adding the newline makes the length exactly size, which the positions worked out in findNext
    // rely on.
    text.truncate(size - 1);
    text += QLatin1Char('\n'); // as vim writes it back
    return text;
}

// Windows-1252 bytes; the generated text stays within Latin-1.
QByteArray bytesOf(const QString &text)
{
    return text.toLatin1();
}

void load(QtTextControl &control, const QString &text)
{
    // Kept outside the lambda, which is called once per chunk and has to go on where it stopped.
    qsizetype at = 0;
    loadText(control, [&](QString &chunk) {
        if (at >= text.size())
            return false;
        // mid() stops at the end of the text, so the last chunk is shorter: 10,000,000 units go
        // over as nine chunks of 1,048,576 and one of 562,816.
        chunk = text.mid(at, 1 << 20);
        at += chunk.size();
        return true;
    });
}

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// Keeps the smallest figure, the one least disturbed by the rest of the machine. A job that
// reports failure as 1e30 loses to any good run, while a negative failure from timeTool wins over
// all good runs and so reaches the caller.
template <typename Job> double best(int runs, Job job)
{
    double fastest = 1e30;
    for (int i = 0; i < runs; ++i)
        fastest = std::min(fastest, job());
    return fastest;
}

// Runs a command on a copy of `bytes`; seconds, or a negative value when the
// tool is missing or its output is wrong.
double timeTool(const QString &program, const QStringList &arguments, const QByteArray &bytes,
                const QByteArray &expected, const QString &path)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return -1;
    // The tools edit the file in place, so it is written afresh for each run; otherwise the second
    // run would find nothing left to replace.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    // Started before the process, so the figure includes launching the tool, reading the file and
    // writing it back.
    QElapsedTimer t;
    t.start();
    QProcess p;
    // With an empty standard input the tool cannot sit waiting for keys.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, arguments + QStringList{path});
    p.waitForFinished(-1);
    const double elapsed = seconds(t);
    QFile back(path);
    back.open(QIODevice::ReadOnly);
    return back.readAll() == expected ? elapsed : -2;
}

// Ties an Editeur to a real control, with fakes for the other services. window is declared before
// editor, so it exists when the editor is made with it and is destroyed after it.
struct Harness : FakeServices {
    explicit Harness(QtTextControl &control)
    {
        editor = std::make_unique<Editeur>(platformWith(control, window));
        control.setEvents(editor.get());
        editor->state().CurrentPath = QStringLiteral("bench.txt");
    }
    FakeWindow window;
    std::unique_ptr<Editeur> editor;
};

// Fastest time of the whole command over the runs, or -1 at the first wrong result. playReplaceAll
// must have been called before, as it supplies the answers to the replace dialog. Loading and
// checking stay outside the timed part.
double runReplace(Harness &h, QtTextControl &control, const QString &original, const QString &expected, int runs)
{
    double fastest = 1e30;
    for (int run = 0; run < runs; ++run) {
        // The previous run left the replaced text in the control, so the original goes back in
        // each time.
        load(control, original);
        // The check below wants exactly one message, so those of earlier runs must go.
        h.messages.shown.clear();
        QElapsedTimer t;
        t.start();
        h.editor->M26_Click();
        fastest = std::min(fastest, seconds(t));
        if (control.text() != expected || h.messages.messages() != QStringList{QStringLiteral("Fin de recherche.")})
            return -1;
    }
    return fastest;
}

// Scripts the replace dialog. The hook runs later, once per command, so it copies the strings and
// the flag and keeps only h by reference. A second call puts a new script in place of the old one.
void playReplaceAll(Harness &h, const QString &sought, const QString &by, bool matchCase)
{
    h.window.onReplaceDialog = [&h, sought, by, matchCase] {
        edrempl dialog(h.editor->state());
        dialog.Form_Load();
        if (matchCase)
            dialog.Coche1_Click(true);
        dialog.cde_tout_Click(sought, by);
    };
}

void replaceAll(qsizetype size)
{
    const QString original = makeText(size);
    const QByteArray originalBytes = bytesOf(original);
    QString expected = original;
    expected.replace(QLatin1Char('e'), QLatin1Char('E'));
    const QByteArray expectedBytes = bytesOf(expected);
    // Only the plain letter counts: é, è and ê are other characters and stay as they are.
    const qsizetype count = original.count(QLatin1Char('e'));
    std::printf("Replace all e by E, %.1f MB, %lld replacements (case ticked, as sed and vim match case)\n",
                double(originalBytes.size()) / 1e6, static_cast<long long>(count));

    QtTextControl control;
    Harness h(control);
    playReplaceAll(h, QStringLiteral("e"), QStringLiteral("E"), true);
    const double command = runReplace(h, control, original, expected, 3);
    std::printf("  editor, the whole command (first pass, plan, one edit):  %7.3f s%s\n", command,
                command < 0 ? "  WRONG RESULT" : "");
    // The generated words are all lower case and replacing E by E changes nothing, so the same
    // expected text serves here.
    playReplaceAll(h, QStringLiteral("e"), QStringLiteral("E"), false);
    const double ignoring = runReplace(h, control, original, expected, 3);
    std::printf("  editor, the same ignoring case (E replaced by E too):    %7.3f s%s\n", ignoring,
                ignoring < 0 ? "  WRONG RESULT" : "");

    // Where the time goes, step by step as the command takes them.
    load(control, original);
    QElapsedTimer t;
    t.start();
    QString rest;
    control.readText(0, control.length(), [&](QStringView piece) { rest.append(piece); });
    const double read = seconds(t);
    t.restart();
    const ReplaceAllPlan plan = planReplaceAll(rest, u"e", u"E", CaseMode::Exact, 0);
    const double planning = seconds(t);
    t.restart();
    // The range from plan.from to plan.to is selected and replaced by plan.span in one go, so the
    // control handles a single edit however many matches there are.
    control.setSelStart(plan.from);
    control.setSelLength(plan.to - plan.from);
    control.setSelText(plan.span);
    const double edit = seconds(t);
    std::printf("    reading the text %.3f s, planning the passes %.3f s, the one edit %.3f s\n", read, planning, edit);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ten.txt"));
    const double vim = best(3, [&] {
        // -es runs vim silently in Ex mode, the g flag takes every match of a line and not just
        // the first, and wq writes the file that timeTool reads back.
        return timeTool(QStringLiteral("vim"), {"-es", "-c", "%s/e/E/g", "-c", "wq"}, originalBytes, expectedBytes,
                        path);
    });
    const double sed = best(3, [&] {
        return timeTool(QStringLiteral("sed"), {"-i", "s/e/E/g"}, originalBytes, expectedBytes, path);
    });
    std::printf("  vim -es -c '%%s/e/E/g' -c wq, same file:                 %7.3f s%s\n", vim,
                vim < 0 ? "  (vim missing or wrong output)" : "");
    std::printf("  sed -i 's/e/E/g', same file:                              %7.3f s\n", sed);
}

// One match near the start of a large text: what costs is the edit, not
// the search.
void replaceOne(qsizetype size)
{
    QString original = makeText(size);
    // Eight units are overwritten by an eight-letter word, so the length stays the same.
    original.replace(100, 8, QStringLiteral("Aiguille"));
    QString expected = original;
    // Épingle has seven letters, one fewer than the word it replaces, so all the text after it
    // moves by one unit.
    expected.replace(100, 8, QStringLiteral("Épingle"));
    std::printf("Replace all of one word near the start of %.1f MB\n", double(size) / 1e6);
    QtTextControl control;
    Harness h(control);
    // Sought in lower case while the text has a capital, so the match is found only because case
    // is ignored.
    playReplaceAll(h, QStringLiteral("aiguille"), QStringLiteral("Épingle"), false);
    const double command = runReplace(h, control, original, expected, 3);
    std::printf("  editor, the whole command:                               %7.3f s%s\n", command,
                command < 0 ? "  WRONG RESULT" : "");
}

void findNext(qsizetype size)
{
    QString text = makeText(size);
    const QString needle = QStringLiteral("Aiguille");
    // The needle goes just before the final newline, which is kept.
    text.replace(text.size() - needle.size() - 1, needle.size(), needle);
    std::printf("Find next across %.1f MB, the match at the end, ignoring case\n", double(text.size()) / 1e6);

    QtTextControl control;
    Harness h(control);
    load(control, text);
    // For 1000 units and a needle of 8, the match starts at index 991 counted from 0, so at 992
    // counted from 1, which is 1000 - 8.
    const std::int64_t where = text.size() - needle.size(); // 1-based
    EditorState &s = h.editor->state();
    s.SearchText = QStringLiteral("aIGUILLE");

    const double far = best(5, [&] {
        // Each run has to start again from the first character, not from the match that the last
        // run stored here.
        s.MatchPos = 0;
        QElapsedTimer t;
        t.start();
        h.editor->M25_Click();
        const double e = seconds(t);
        // A wrong position gives 1e30, which any right run beats; if all five are wrong, 1e30 is
        // what gets printed.
        return s.MatchPos == where ? e : 1e30;
    });
    std::printf("  find next, F3 from the first character:                  %7.3f s\n", far);

    s.SearchText = QStringLiteral("introuvable");
    const double none = best(5, [&] {
        s.MatchPos = 0;
        QElapsedTimer t;
        t.start();
        h.editor->M25_Click();
        // Nothing found must leave MatchPos at 0.
        return s.MatchPos == 0 ? seconds(t) : 1e30;
    });
    std::printf("  find next of a text that is not there:                   %7.3f s\n", none);

    s.SearchText = QStringLiteral("fenêtre");
    // Set once, outside the job: each run goes on from the match before it, so the five runs time
    // five successive searches. The word is common in the generated text, so the next one is
    // close.
    s.MatchPos = std::int64_t(size / 2);
    const double near = best(5, [&] {
        QElapsedTimer t;
        t.start();
        h.editor->M25_Click();
        return s.MatchPos != 0 ? seconds(t) : 1e30;
    });
    std::printf("  find next of a near match, in the middle:                %7.6f s\n", near);

    const double reading = best(3, [&] {
        QElapsedTimer t;
        t.start();
        std::int64_t units = 0;
        // The pieces are only counted, not copied, so this is the cost of reading alone.
        control.readText(0, control.length(), [&](QStringView piece) { units += piece.size(); });
        return units == text.size() ? seconds(t) : 1e30;
    });
    std::printf("    of which reading the whole text in pieces:             %7.3f s\n", reading);

    const double naive = best(3, [&] {
        QElapsedTimer t;
        t.start();
        // The position found in the upper-cased copy can be compared with where only if
        // upper-casing keeps the length. The search starts at 1, the first character.
        const std::int64_t p = FindFrom(upperSameLength(control.text()), upperSameLength(needle), 1);
        return p == where ? seconds(t) : 1e30;
    });
    std::printf("  for comparison, whole text read and upper-cased:         %7.3f s\n", naive);
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when QApplication is built, so this must come first. A value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    double replaceMb = 10, findMb = 100;
    const QStringList args = app.arguments();
    // Stopping one short of the end means that args[i + 1] exists; an option given last without a
    // value is ignored.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--megabytes-replace")
            replaceMb = args[i + 1].toDouble();
        if (args[i] == "--megabytes-find")
            findMb = args[i + 1].toDouble();
    }
    replaceAll(qsizetype(replaceMb * 1e6));
    // Sized by the find option, not the replace one, since a single match in a large text is what
    // it measures.
    replaceOne(qsizetype(findMb * 1e6));
    findNext(qsizetype(findMb * 1e6));
    return 0;
}
