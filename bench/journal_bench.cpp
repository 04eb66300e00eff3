// The journal of unsaved changes on the real disk: what recording a change
// costs the event thread, what a batched write and sync costs, what the
// first key in a 100 MB and a 1 GiB file writes, the journal's size over a
// long stream of edits, and how long a start takes to give the text back
// into the real text control. "Before" runs the journal as it was: every
// starting file copied whole, never compacted. Prints figures; asserts
// nothing.
//
//   journal_bench [--dir DIR]     (DIR: where the files go; default: a
//                                  temporary folder under the current one)

#include "codecs/Windows1252.h"
#include "files/TextLoad.h"
#include "journal/Journal.h"
#include "journal/RecoveredJournal.h"
#include "services/PosixJournalStorage.h"
#include "textarea/qt/QtTextControl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

namespace {

using namespace vell;
using namespace vell::journal;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Calls `f` once on the calling thread and drops whatever it returns, so results leave through
// captured references. Work that `f` hands to another thread counts only as far as `f` waits for
// it.
template <typename F> double timedMs(F &&f)
{
    const Clock::time_point t = Clock::now();
    f();
    return msSince(t);
}

// Decimal: 100 * MB is 100,000,000 bytes, which a shift by 20 bits shows as 95 MiB in firstKey().
constexpr qsizetype MB = 1000 * 1000;

// Windows-1252 lines of 30 to 90 characters with CR LF, accented letters,
// the euro sign and the ligatures among them.
QByteArray generateText(qsizetype bytes)
{
    static const QList<QByteArray> words =
        QByteArray("le texte \xE9t\xE9 \x80 fen\xEAtre \x9Cuvre une ligne gar\xE7on \xE0 enregistr\xE9 "
                   "No\xEBl dans la caf\xE9 \x85 fin et")
            .split(' ');
    // The seed is fixed, so the same size gives the same bytes in each run, and the figures of two
    // runs compare.
    QRandomGenerator random(12);
    QByteArray text;
    // The last line may start one byte short of `bytes` and take up to 101 more: 88 characters,
    // the longest word with its blank (11), and CR LF. The 128 spare bytes hold that without
    // another allocation.
    text.reserve(bytes + 128);
    while (text.size() < bytes) {
        // Draws 30 to 89; the loop below stops only after a whole word, so a line may run a little
        // past it.
        const int length = 30 + int(random.bounded(60));
        const qsizetype start = text.size();
        while (text.size() - start < length) {
            text += words[random.bounded(int(words.size()))];
            text += ' ';
        }
        text += "\r\n";
    }
    // May cut a word, or part a CR from its LF, but no character, since each takes one byte in
    // Windows-1252.
    text.truncate(bytes);
    return text;
}

struct Percentiles {
    double mean, p50, p99, max;
};

// Takes its own copy to sort, in whatever unit the caller measured: nanoseconds in
// recordingCost(), milliseconds in batchedSync(). The list must hold at least one value. With
// 1,000,000 samples the 99th percentile is the one at index 990,000; with 20 it is index 19, the
// same as the worst.
Percentiles percentiles(std::vector<double> ns)
{
    std::sort(ns.begin(), ns.end());
    double sum = 0;
    for (const double v : ns)
        sum += v;
    return {sum / double(ns.size()), ns[ns.size() / 2], ns[ns.size() * 99 / 100], ns.back()};
}

void recordingCost(const QString &folder)
{
    PosixJournalStorage storage(folder);
    Journal journal(storage, [] {});
    journal.begin(Origin::unnamed());
    // Keystrokes at the end of a 100 MB text: the position alone tells
    // where; the text is never copied.
    constexpr int Keys = 1'000'000;
    std::vector<double> ns;
    // Room for all samples up front, so that a growing vector does not weigh on the total time,
    // which also takes in the clock reads and the storing of samples.
    ns.reserve(Keys);
    const QString letters = QStringLiteral("abcdéfghij€klmnop\r\n");
    const std::int64_t end = 100 * MB;
    const Clock::time_point all = Clock::now();
    for (int i = 0; i < Keys; ++i) {
        // Goes round the 19 characters one at a time, so accented letters and the euro sign come
        // up, and CR and LF arrive as two separate records.
        const QStringView key = QStringView(letters).mid(i % letters.size(), 1);
        const Clock::time_point t = Clock::now();
        journal.record(end + i, 0, key);
        ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t).count());
    }
    const double allMs = msSince(all);
    // Times only what the writer still had to put on disk once the loop ended. The counters
    // printed below are read after it, so they include its work.
    const double flushMs = timedMs([&] { journal.diagnostics().flush(); });
    const Percentiles p = percentiles(ns);
    std::printf("record() of one keystroke, %d in a row (the event thread's whole cost):\n", Keys);
    std::printf("  mean %.0f ns, median %.0f ns, 99th percentile %.0f ns, worst %.1f us\n", p.mean, p.p50, p.p99,
                p.max / 1000);
    std::printf("  %d keys in %.0f ms; the writer made %lld syncs meanwhile (%.1f MB written); final flush %.1f ms\n",
                Keys, allMs, qlonglong(journal.diagnostics().stats().syncs),
                double(journal.diagnostics().stats().bytesWritten) / MB, flushMs);

    // Each É is one character in the QString and two bytes in UTF-8: 10 million characters make
    // the 20 MB printed below.
    const QString replaced(10 * MB, u'É');
    const double replaceMs = timedMs([&] { journal.record(0, 10 * MB, replaced); });
    const double replaceFlushMs = timedMs([&] { journal.diagnostics().flush(); });
    std::printf("record() of a 10 MB replace all (one entry, 20 MB of UTF-8): %.1f ms; its write + sync %.1f ms\n",
                replaceMs, replaceFlushMs);
    // The text control has its text as UTF-8 already.
    const QByteArray replacedUtf8 = replaced.toUtf8();
    // The conversion to UTF-8 was done before the clock started, so the gap between this figure
    // and the one for record() shows what handing over a QString costs.
    const double utf8Ms = timedMs([&] { journal.recordUtf8(0, 10 * MB, replacedUtf8); });
    journal.diagnostics().flush();
    std::printf("recordUtf8() of the same, handed as UTF-8: %.1f ms\n", utf8Ms);
    journal.endClean();
}

void batchedSync(const QString &folder)
{
    PosixJournalStorage storage(folder);
    Journal journal(storage, [] {});
    journal.begin(Origin::unnamed());
    std::printf("\nA batch written and synced (flush right after the keys):\n");
    // Runs on through all rounds and the steady typing, so each key lands right after the one
    // before, as when someone types.
    std::int64_t at = 0;
    for (const int keys : {1, 40, 1000}) {
        std::vector<double> ms;
        for (int round = 0; round < 20; ++round) {
            for (int k = 0; k < keys; ++k)
                journal.record(at++, 0, QStringLiteral("x"));
            // The keys are recorded before the clock starts; the sample is the flush alone.
            ms.push_back(timedMs([&] { journal.diagnostics().flush(); }));
        }
        const Percentiles p = percentiles(ms);
        std::printf("  %5d keys: mean %.2f ms, median %.2f ms, worst %.2f ms\n", keys, p.mean, p.p50, p.max);
    }
    // Typing at 1 key every 2 ms for 3 s, left to the writer alone.
    const std::int64_t before = journal.diagnostics().stats().syncs;
    const Clock::time_point start = Clock::now();
    int typed = 0;
    while (msSince(start) < 3000) {
        journal.record(at++, 0, QStringLiteral("y"));
        ++typed;
        // Each key is due at a time counted from the start, not from the key before, so delays do
        // not add up: after 500 keys the next is due at 1000 ms, and a late one is followed at
        // once until the pace is caught up. At most 1,500 keys fit in the 3 s.
        const Clock::time_point next = start + std::chrono::microseconds(2000LL * typed);
        // Spins instead of sleeping, since a sleep may wake well after a 2 ms deadline.
        while (Clock::now() < next) {
        }
    }
    std::printf("  steady typing, %d keys over 3 s: %lld syncs by the writer alone (one every %.0f ms)\n", typed,
                qlonglong(journal.diagnostics().stats().syncs - before),
                3000.0 / double(journal.diagnostics().stats().syncs - before));
    journal.endClean();
}

// Repeats one 8 MB piece until the size is reached, so that even the 1 GiB file needs only that
// much memory here. A file already at `path` is overwritten.
QString writeFile(const QString &path, std::int64_t bytes)
{
    const QByteArray piece = generateText(8 * MB);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // The last write is cut to what is left: 100 MB is twelve whole pieces and 4 MB of a
    // thirteenth.
    for (std::int64_t left = bytes; left > 0; left -= piece.size())
        f.write(piece.constData(), std::min<std::int64_t>(left, piece.size()));
    return path;
}

// Feeds the file to the builder in order, block by block, so a large file is never whole in
// memory. An empty read ends the loop.
files::Fingerprint fingerprintOfFile(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    files::FingerprintBuilder builder;
    for (QByteArray block = f.read(FileBytes::BlockBytes); !block.isEmpty(); block = f.read(FileBytes::BlockBytes))
        builder.add(block);
    return builder.result();
}

// With both limits at the largest 64-bit value, no file is too big to be copied and no journal
// grows enough to be compacted. The other settings keep their defaults.
Journal::Tuning asBefore()
{
    Journal::Tuning t;
    t.copiedFileBytes = std::numeric_limits<std::int64_t>::max();
    t.compactAfterBytes = std::numeric_limits<std::int64_t>::max();
    return t;
}

void firstKey(const QString &folder)
{
    std::printf("\nThe first key in a large file (its record, its sync, and what the journal copies):\n");
    for (const std::int64_t size : {std::int64_t(100 * MB), std::int64_t(1) << 30}) {
        const QString path = writeFile(folder + QStringLiteral("/grand.txt"), size);
        const files::Fingerprint fingerprint = fingerprintOfFile(path);
        // Both tunings start from the same file and fingerprint, and the fingerprint is worked out
        // beforehand, outside the timing.
        for (const bool before : {true, false}) {
            const QString journals = folder + QStringLiteral("/first-key");
            PosixJournalStorage storage(journals);
            Journal journal(
                storage, [] {}, before ? asBefore() : Journal::Tuning{});
            journal.begin(Origin::file(path, fingerprint));
            // Recording and flushing are timed together, so a copy of the starting file counts
            // whichever of the two brings it about.
            const double ms = timedMs([&] {
                journal.record(0, 0, QStringLiteral("x"));
                journal.diagnostics().flush();
            });
            std::printf("  %5lld MiB, %s: %8.1f ms, %12lld bytes written\n", qlonglong(size >> 20),
                        before ? "before" : "after ", ms, qlonglong(journal.diagnostics().stats().bytesWritten));
            journal.endClean();
        }
        // The journals were given this path as their origin, so the file goes only when both runs
        // are over.
        QFile::remove(path);
    }
}

void longEditStream(const QString &folder)
{
    std::printf("\nThe journal's size over a long stream of edits (a 10 MB paste, 20 replace-alls of it, then\n"
                "100,000 keys at random places), on disk after each phase:\n");
    for (const bool before : {true, false}) {
        PosixJournalStorage storage(folder + QStringLiteral("/stream"));
        Journal journal(
            storage, [] {}, before ? asBefore() : Journal::Tuning{});
        journal.begin(Origin::unnamed());
        // Flushes first, so that the files hold all that was recorded, then adds up every file
        // directly in the journal's folder.
        const auto size = [&] {
            journal.diagnostics().flush();
            std::int64_t bytes = 0;
            for (const QFileInfo &f : QDir(folder + QStringLiteral("/stream")).entryInfoList(QDir::Files))
                bytes += f.size();
            return double(bytes) / MB;
        };
        // One character per byte, so the text is 10,000,000 characters long.
        const QString text = QString::fromLatin1(generateText(10 * MB));
        journal.record(0, 0, text);
        const double pasted = size();
        double replaced = 0;
        // Includes the flush and the folder listing that size() does after each replacement, not
        // the recording alone.
        const double replaceMs = timedMs([&] {
            for (int n = 0; n < 20; ++n) {
                // Even rounds put E for e, odd rounds put the first text back. The length stays
                // the same, so text.size() is the right count to remove every time.
                journal.record(0, text.size(), n % 2 ? text : QString(text).replace(u'e', u'E'));
                // Keeps the peak, since a compaction may make the journal smaller again before the
                // last round.
                replaced = std::max(replaced, size());
            }
        });
        // Reseeded for each tuning, so both record the same edits.
        QRandomGenerator random(5);
        // Every seventh key also removes a character, the others only insert, so the text grows by
        // 85,714 characters in all. Positions drawn from the first length therefore stay inside
        // it.
        for (int k = 0; k < 100000; ++k)
            journal.record(random.bounded(int(text.size())), k % 7 == 0 ? 1 : 0, QStringLiteral("a"));
        const double typed = size();
        std::printf("  %s: pasted %.1f MB, 20 replace-alls at most %.1f MB (%.0f ms), after the keys %.1f MB;"
                    " %lld compactions\n",
                    before ? "before" : "after ", pasted, replaced, replaceMs, typed,
                    qlonglong(journal.diagnostics().stats().compactions));
        journal.endClean();
    }
}

// `length` comes in as the file's length, and `edits` must leave it as that of the edited text:
// recovery() checks the rebuilt text against it.
struct Scenario {
    const char *name;
    // Edits as (position, removed, inserted), on the text as it stands.
    std::function<void(Journal &, std::int64_t &length)> edits;
};

constexpr int ReplayedEdits = 300;

// `edits` counts the whole journal, not just the edits replayed, so that the full time can be
// estimated: 10,000 edits at 2 ms each come to 20 s besides the load.
struct Replay {
    double loadMs = 0;
    double msPerEdit = 0;
    std::size_t edits = 0;
};

Replay replayThroughSelection(QtTextControl &control, const QByteArray &bytes, const std::vector<Edit> &edits)
{
    Replay r;
    r.edits = edits.size();
    // The blocks are cut before the clock starts, so the load time holds no copying of the source
    // bytes.
    FileBytes blocks;
    for (qsizetype at = 0; at < bytes.size(); at += FileBytes::BlockBytes)
        blocks.blocks.push_back(bytes.mid(at, FileBytes::BlockBytes));
    r.loadMs = timedMs([&] { files::loadBytes(control, std::move(blocks)); });
    // A journal with a single edit gives 1 here. The list must not be empty, as the time is
    // divided by this count.
    const std::size_t n = std::min<std::size_t>(edits.size(), ReplayedEdits);
    const double ms = timedMs([&] {
        // The edits go in as recorded, because each position refers to the text the earlier ones
        // left.
        for (std::size_t i = 0; i < n; ++i) {
            control.setSelStart(edits[i].position);
            control.setSelLength(edits[i].removed);
            control.setSelText(QString::fromUtf8(edits[i].inserted));
        }
    });
    r.msPerEdit = ms / double(n);
    QApplication::processEvents();
    return r;
}

// Each scenario writes a journal against the file on disk, leaves it behind, then takes it up
// again and rebuilds the text in the control. The same edits are then replayed through the
// selection, and those figures are kept for a second table.
void recovery(const QString &folder, QtTextControl &control)
{
    const QString path = folder + QStringLiteral("/cent-mega.txt");
    const QByteArray bytes = generateText(100 * MB);
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    const files::Fingerprint fingerprint = files::fingerprintOf(bytes);
    std::printf("\nA 100 MB Windows-1252 file, CR LF lines (fingerprint of its bytes: %.1f ms)\n",
                timedMs([&] { files::fingerprintOf(bytes); }));

    const Scenario scenarios[] = {
        {"10k edits scattered",
         [](Journal &j, std::int64_t &length) {
             QRandomGenerator random(7);
             for (int i = 0; i < 10000; ++i) {
                 const std::int64_t at = std::int64_t(random.bounded(quint64(length)));
                 // Draws 0 to 3, cut at the end of the text: 3 drawn two characters before the end
                 // removes 2.
                 const std::int64_t removed = std::min<std::int64_t>(random.bounded(4), length - at);
                 const QString inserted = QString(int(random.bounded(6)), u'é');
                 j.record(at, removed, inserted);
                 length += inserted.size() - removed;
             }
         }},
        {"10k keys typed at 100 places",
         [](Journal &j, std::int64_t &length) {
             QRandomGenerator random(8);
             for (int place = 0; place < 100; ++place) {
                 std::int64_t at = std::int64_t(random.bounded(quint64(length)));
                 for (int k = 0; k < 100; ++k) {
                     // Nine keys, then a backspace over the last of them, so `at - 1` is never
                     // negative. Each place gains 80 characters, 8,000 over the hundred.
                     if (k % 10 == 9) {
                         j.record(at - 1, 1, QString()); // a backspace
                         --at;
                         --length;
                     } else {
                         j.record(at++, 0, QStringLiteral("a"));
                         ++length;
                     }
                 }
             }
         }},
        {"one 10 MB replace all",
         [&bytes](Journal &j, std::int64_t &) {
             // e by E over the first 10 MB, as one replace all records it.
             QString replaced = cp1252::decode(QByteArrayView(bytes).first(10 * MB));
             // Swaps one character for one, so this scenario leaves `length` alone.
             replaced.replace(QLatin1Char('e'), QLatin1Char('E'));
             j.record(0, 10 * MB, replaced);
         }},
    };
    std::vector<std::pair<const char *, Replay>> replays;
    std::printf("  %-30s %10s %10s %12s %12s %10s %10s\n", "journal", "record ms", "copy ms", "examine ms",
                "rebuild ms", "start ms", "length ok");
    for (const Scenario &s : scenarios) {
        // A folder for each scenario, so that the journal taken up below is the one just written.
        const QString journals = folder + QStringLiteral("/journals-") + QString::number(qHash(QLatin1String(s.name)));
        std::int64_t length = bytes.size();
        double recordMs = 0, copyMs = 0;
        {
            // Lives in a block of its own: the journal and its storage are gone before a second
            // storage looks in the folder, as after a real restart.
            PosixJournalStorage storage(journals);
            Journal journal(storage, [] {});
            journal.begin(Origin::file(path, fingerprint));
            recordMs = timedMs([&] { s.edits(journal, length); });
            // The copy of the file at the first change, and the last sync.
            copyMs = timedMs([&] { journal.diagnostics().flush(); });
            // Unlike endClean() in the other measurements, this leaves a journal for
            // takeAbandoned() to find.
            journal.endKeepingText(control);
        }
        PosixJournalStorage storage(journals);
        std::unique_ptr<RecoveredJournal> r;
        const double examineMs = timedMs([&] {
            std::vector<std::unique_ptr<JournalFile>> files = storage.takeAbandoned();
            r = std::make_unique<RecoveredJournal>(RecoveredJournal::examine(std::move(files.at(0)), storage));
        });
        // A copy, so that the replay does not depend on the recovered journal, whose file is
        // removed before it.
        const std::vector<Edit> edits = r->contents().edits;
        const double rebuildMs = timedMs([&] { r->rebuild(control); });
        QApplication::processEvents();
        std::printf("  %-30s %10.1f %10.1f %12.1f %12.1f %10.1f %10s\n", s.name, recordMs, copyMs, examineMs, rebuildMs,
                    examineMs + rebuildMs, control.length() == length ? "yes" : "NO");
        r->file().remove();
        // Loads the original bytes into the same control, so the replay starts from the unedited
        // file and not from the rebuilt text.
        replays.push_back({s.name, replayThroughSelection(control, bytes, edits)});
    }
    std::printf("\nThe other way, for comparison: the file loaded, then each edit through setSelStart, setSelLength\n"
                "and setSelText (the first %d edits, then the whole estimated):\n",
                ReplayedEdits);
    for (const auto &[name, replay] : replays)
        std::printf("  %-30s load %.1f ms, %.2f ms an edit, about %.1f s in all\n", name, replay.loadMs,
                    replay.msPerEdit, (replay.loadMs + replay.msPerEdit * double(replay.edits)) / 1000);
    QFile::remove(path);
}

} // namespace

int main(int argc, char **argv)
{
    // Qt reads this when the QApplication is made, so it has to be set before; a platform chosen
    // by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    installTextAccessibility();
    QApplication app(argc, argv);
    QString base = QDir::currentPath();
    // Looks at every argument that has another after it: the last --dir wins, and one with no
    // folder behind it is ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--dir")
            base = QFile::decodeName(argv[i + 1]);
    // On many Linux systems /tmp lies in memory, where a sync costs next to nothing, hence a
    // folder under the current one. It is deleted with its contents when main() returns.
    QTemporaryDir dir(base + QStringLiteral("/journal-bench-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }
    std::printf("Files in %s\n\n", qPrintable(dir.path()));

    recordingCost(dir.path());
    batchedSync(dir.path());
    firstKey(dir.path());
    longEditStream(dir.path());

    // A widget needs the QApplication to exist before it and to outlive it. This one is sized,
    // shown and drawn once before recovery(), so that its first appearance is in none of the
    // timings.
    QtTextControl control;
    control.widget()->resize(900, 700);
    control.widget()->show();
    QApplication::processEvents();
    recovery(dir.path(), control);
    return 0;
}
