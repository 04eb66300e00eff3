// The journal as the editor runs it, on the real text control and the real
// disk: a keystroke at the end of 100 MB with the journal on and off, a
// replace all of about a million matches in 10 MB with the journal on, and
// the time from a kill to the text being back after "Oui", for 100 MB.
// Prints figures; asserts nothing beyond checking that each text is right.
//
//   journal_editor_bench [--dir DIR]   (DIR: where the files go; default: a
//                                       temporary folder under the current one)
//   journal_editor_bench --killed DIR FILE   (the editor that is killed)

#include "editor/Editeur.h"
#include "files/Fingerprint.h"
#include "search/SearchDialogLogic.h"
#include "services/PosixJournalStorage.h"
#include "services/QtCoreFileSystem.h"
#include "textarea/qt/QtTextControl.h"

#include "Fakes.h"
#include "LoadText.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/types.h>
#include <vector>

using namespace vell;

namespace {

constexpr qsizetype MB = 1000 * 1000;

double ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

template <typename Step> double timedMs(Step &&step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return ms(timer);
}

double threadMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Windows-1252 lines of French words with CR LF, the same at every run.
QByteArray frenchText(qsizetype bytes)
{
    static const char *const words[] = {"le",   "texte", "\xE9t\xE9", "\x80", "fen\xEAtre",    "\x9Cuvre",
                                        "une",  "ligne", "gar\xE7on", "\xE0", "enregistr\xE9", "No\xEBl",
                                        "dans", "la",    "caf\xE9",   "fin"};
    QByteArray text;
    text.reserve(bytes + 64);
    std::uint32_t state = 12345;
    int column = 0;
    while (text.size() < bytes) {
        state = state * 1664525u + 1013904223u;
        text += words[(state >> 8) % std::size(words)];
        column += 6;
        if (column > 70) {
            text += "\r\n";
            column = 0;
        } else {
            text += ' ';
        }
    }
    text.truncate(bytes);
    return text;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// The editor on the real text control, the real file system and the real
// journals' folder; the dialogs and message boxes are scripted.
struct Bench : FakeServices {
    explicit Bench(const QString &journals, bool shown = true) : storage(journals)
    {
        control.widget()->resize(900, 700);
        if (shown)
            control.widget()->show();
        editor = std::make_unique<Editeur>(
            platformWith(control, window, {.fileSystem = &realFiles, .journalStorage = &storage}));
        control.setEvents(editor.get());
        QApplication::processEvents();
    }
    ~Bench() { control.setEvents(nullptr); }

    QtTextControl control;
    FakeWindow window;
    QtCoreFileSystem realFiles;
    PosixJournalStorage storage;
    std::unique_ptr<Editeur> editor;
};

double keyMicros(QWidget *widget, Qt::Key key, const QString &text)
{
    const double start = threadMicros();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
    return threadMicros() - start;
}

struct KeyFigures {
    double letterUs = 0, backspaceUs = 0, wallMs = 0;
};

// A letter and a Backspace in turn at the end, so that the line keeps its
// length: the processor time of each key's events (median), and the mean
// wall time of a pair with the repaints it caused.
KeyFigures keysAtTheEnd(Bench &b, int pairs)
{
    QWidget *widget = b.control.widget();
    b.control.setSelStart(b.control.length());
    std::vector<double> letters, backspaces;
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < pairs; ++i) {
        letters.push_back(keyMicros(widget, Qt::Key_E, QStringLiteral("é")));
        backspaces.push_back(keyMicros(widget, Qt::Key_Backspace, QStringLiteral("\b")));
        QApplication::processEvents();
    }
    return {median(letters), median(backspaces), ms(wall) / pairs / 2};
}

void keystrokes(const QString &folder)
{
    const QString path = folder + QStringLiteral("/cent.txt");
    writeFile(path, frenchText(100 * MB));
    Bench b(folder + QStringLiteral("/journals-keys"));
    const double openMs = timedMs([&] { b.editor->OpenCommandLineFile(path); });
    QApplication::processEvents();
    std::printf("A keystroke at the end of 100 MB (opened in %.0f ms, %lld characters)\n", openMs,
                qlonglong(b.control.length()));
    // The first change starts the journal and its copy of the file's bytes.
    b.control.setSelStart(b.control.length());
    keyMicros(b.control.widget(), Qt::Key_E, QStringLiteral("é"));
    const double copyMs = timedMs([&] { b.editor->journal().diagnostics().flush(); });
    std::printf("  the first change's copy of the 100 MB file into the journal, off the event thread: %.0f ms\n",
                copyMs);

    std::printf("  %-12s %14s %14s %18s\n", "journal", "letter us", "Backspace us", "pair + repaint ms");
    std::vector<double> on, off;
    for (int round = 0; round < 3; ++round) {
        for (const bool journalOn : {false, true}) {
            if (journalOn)
                b.editor->journal().begin(journal::Origin::unnamed());
            else
                b.editor->journal().dropped();
            const KeyFigures k = keysAtTheEnd(b, 500);
            std::printf("  %-12s %14.1f %14.1f %18.3f\n", journalOn ? "on" : "off", k.letterUs, k.backspaceUs,
                        k.wallMs);
            (journalOn ? on : off).push_back((k.letterUs + k.backspaceUs) / 2);
        }
    }
    std::printf("  the journal's share of a key (median of the rounds): %.1f us (processor time of the event thread)\n",
                median(on) - median(off));
    b.editor->journal().diagnostics().flush();
    std::printf("  journal written: %.1f MB in %lld syncs\n\n",
                double(b.editor->journal().diagnostics().stats().bytesWritten) / MB,
                qlonglong(b.editor->journal().diagnostics().stats().syncs));
    b.editor->journal().endClean();
    QFile::remove(path);
}

void replaceAll(const QString &folder, bool shown)
{
    // "mot" in every 8 characters, lines of 80: 1.25 million matches in
    // 10 MB. (One line of 10 MB would time the layout of that line.)
    const QString line = QStringLiteral("un mot, ").repeated(9) + QStringLiteral("un mot\r\n");
    const QString original = line.repeated(10 * MB / line.size());
    QString replacedLine = line;
    replacedLine.replace(QStringLiteral("mot"), QStringLiteral("terme"));
    const QString expected = replacedLine.repeated(original.size() / line.size());
    const qsizetype matches = original.count(QStringLiteral("mot"));
    std::printf("Replace all of %lld matches in 10 MB (\"mot\" by \"terme\"), the text area %s\n", qlonglong(matches),
                shown ? "shown" : "hidden");
    Bench b(folder + QStringLiteral("/journals-replace"), shown);
    b.editor->state().CurrentPath = QStringLiteral("bench.txt");
    b.window.onReplaceDialog = [&b] {
        edrempl dialog(b.editor->state());
        dialog.Form_Load();
        dialog.Coche1_Click(true);
        dialog.cde_tout_Click(QStringLiteral("mot"), QStringLiteral("terme"));
    };
    for (const bool journalOn : {false, true, false, true}) {
        std::size_t next = 0;
        loadText(b.control, [&](QString &chunk) {
            if (next == 1)
                return false;
            chunk = original;
            ++next;
            return true;
        });
        if (journalOn)
            b.editor->journal().begin(journal::Origin::unnamed());
        else
            b.editor->journal().dropped();
        b.messages.shown.clear();
        const double commandMs = timedMs([&] { b.editor->M26_Click(); });
        const double flushMs = timedMs([&] { b.editor->journal().diagnostics().flush(); });
        const bool right = b.control.text() == expected;
        std::printf("  journal %-3s the command %7.1f ms; the journal's write and sync after it %7.1f ms%s\n",
                    journalOn ? "on" : "off", commandMs, journalOn ? flushMs : 0.0, right ? "" : "  WRONG TEXT");
    }
    b.editor->journal().endClean();
    std::printf("\n");
}

files::Fingerprint textFingerprint(const TextControl &text)
{
    files::FingerprintBuilder builder;
    text.readUtf8(0, text.length(), [&](QByteArrayView piece) { builder.add(piece); });
    return builder.result();
}

// The editor that gets killed: opens FILE, changes it at both ends and in
// the middle, says "ready" with the fingerprint of its text once its
// journal is on disk, then waits.
int runKilled(const QString &folder, const QString &path)
{
    Bench b(folder);
    b.editor->OpenCommandLineFile(path);
    QApplication::processEvents();
    QWidget *widget = b.control.widget();
    for (const std::int64_t at : {std::int64_t(0), b.control.length() / 2, b.control.length()}) {
        b.control.setSelStart(at);
        for (int k = 0; k < 20; ++k)
            keyMicros(widget, Qt::Key_A, QStringLiteral("a"));
        keyMicros(widget, Qt::Key_Return, QStringLiteral("\r"));
    }
    if (!b.editor->journal().diagnostics().flush())
        return 1;
    std::printf("ready %llx\n", qulonglong(textFingerprint(b.control).hash));
    std::fflush(stdout);
    for (;;)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void killAndRecover(const QString &self, const QString &folder)
{
    const QString path = folder + QStringLiteral("/tue.txt");
    const QByteArray bytes = frenchText(100 * MB);
    writeFile(path, bytes);
    const QString journals = folder + QStringLiteral("/journals-kill");
    std::printf("From a kill to the text back after \"Oui\", 100 MB opened and changed in 3 places\n");
    for (const bool fileGone : {false, true}) {
        QProcess killed;
        killed.start(self, {QStringLiteral("--killed"), journals, path});
        if (!killed.waitForStarted() || !killed.waitForReadyRead(120000)) {
            std::printf("  the editor to kill did not get ready\n");
            return;
        }
        const QByteArray ready = killed.readLine().trimmed();
        const quint64 expected = ready.split(' ').value(1).toULongLong(nullptr, 16);
        QElapsedTimer sinceKill;
        ::kill(pid_t(killed.processId()), SIGKILL);
        sinceKill.start();
        killed.waitForFinished();
        if (fileGone)
            QFile::rename(path, path + QStringLiteral(".aside"));

        Bench next(journals);
        next.messages.answers = {msgbox::Yes};
        const double loadMs = timedMs([&] { next.editor->Form_Load(); });
        QApplication::processEvents(); // the first screen of the text drawn
        const double total = ms(sinceKill);
        std::printf("  %-34s the load step %6.0f ms; kill to text drawn %6.0f ms; %s\n",
                    fileGone ? "the file gone (the journal's copy):" : "the file still there:", loadMs, total,
                    textFingerprint(next.control).hash == expected && next.editor->state().Modified == 1
                        ? "the text as it was"
                        : "WRONG TEXT");
        if (fileGone)
            QFile::rename(path + QStringLiteral(".aside"), path);
        next.editor->journal().dropped();
        next.editor->journal().endClean();
    }
    QFile::remove(path);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    installTextAccessibility();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--killed"))
        return runKilled(args[2], args[3]);
    QString base = QDir::currentPath();
    if (args.size() == 3 && args[1] == QLatin1String("--dir"))
        base = args[2];
    QTemporaryDir dir(base + QStringLiteral("/journal-editor-bench-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }
    std::printf("Files in %s\n\n", qPrintable(dir.path()));
    keystrokes(dir.path());
    // Shown as in the program, accessible text and repaints included; then
    // hidden, the command alone.
    replaceAll(dir.path(), true);
    replaceAll(dir.path(), false);
    killAndRecover(app.applicationFilePath(), dir.path());
    return 0;
}
