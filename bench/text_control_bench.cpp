// Times the real text control on large generated texts: loading, reading
// back, and editing and typing at the end of 100 MB. Prints a table; not a
// test, nothing here fails.

#include "LoadText.h"
#include "textarea/qt/QtTextControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr qsizetype MiB = 1 << 20;

// Lines of about 70 characters ended by CR LF, with some of the characters
// that Windows-1252 puts at 0x80-0xFF, as an opened file would hold them.
class GeneratedText {
public:
    explicit GeneratedText(qsizetype units) : remaining_(units) {}

    // Chunks of 1 MiB units, cut wherever that falls (inside CR LF too).
    bool next(QString &chunk)
    {
        if (remaining_ <= 0)
            return false;
        const qsizetype want = std::min(MiB, remaining_);
        chunk.reserve(want);
        while (chunk.size() < want) {
            if (line_.isEmpty())
                line_ = makeLine();
            const qsizetype take = std::min(want - chunk.size(), line_.size());
            chunk += QStringView(line_).left(take);
            line_.remove(0, take);
        }
        remaining_ -= want;
        return true;
    }

private:
    QString makeLine()
    {
        static const QString words[] = {
            QStringLiteral("été"),     QStringLiteral("œuvre"), QStringLiteral("coût"),  QStringLiteral("10 €"),
            QStringLiteral("fenêtre"), QStringLiteral("naïf"),  QStringLiteral("«mot»"), QStringLiteral("texte"),
            QStringLiteral("ligne"),   QStringLiteral("Ÿ"),     QStringLiteral("‰"),     QStringLiteral("…"),
        };
        QString line = QString::number(++lineNumber_) + QLatin1Char(' ');
        while (line.size() < 68) {
            seed_ = seed_ * 1103515245u + 12345u;
            line += words[(seed_ >> 16) % std::size(words)];
            line += QLatin1Char(' ');
        }
        return line + QStringLiteral("\r\n");
    }

    qsizetype remaining_;
    QString line_;
    quint32 seed_ = 1;
    qint64 lineNumber_ = 0;
};

long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    return -1;
}

double ms(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

template <typename Step> double timed(Step &&step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return ms(timer);
}

struct KeyTimes {
    double mean = 0, worst = 0;
};

// Each key is sent as the window system would, then the repaint it caused
// is let through: the figure is what the user waits for.
KeyTimes typeKeys(QWidget *editor, Qt::Key key, const QString &text, int count)
{
    KeyTimes t;
    for (int i = 0; i < count; ++i) {
        const double one = timed([&] {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QApplication::sendEvent(editor, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
            QApplication::sendEvent(editor, &release);
            QApplication::processEvents();
        });
        t.mean += one / count;
        t.worst = std::max(t.worst, one);
    }
    return t;
}

double threadMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

double keyMicros(QWidget *editor, Qt::Key key, const QString &text)
{
    const double start = threadMicros();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &release);
    return threadMicros() - start;
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void printKeys(QWidget *editor, const char *where, int count)
{
    const struct {
        const char *name;
        Qt::Key key;
        QString text;
    } keys[] = {
        {"letter", Qt::Key_E, QStringLiteral("é")},
        {"Enter", Qt::Key_Return, QStringLiteral("\r")},
        {"Backspace", Qt::Key_Backspace, QStringLiteral("\b")},
    };
    for (const auto &k : keys) {
        const KeyTimes t = typeKeys(editor, k.key, k.text, count);
        std::printf("  %-10s %-13s (%3d keys) %21.3f ms mean, %.3f ms worst\n", k.name, where, count, t.mean, t.worst);
    }
}

class EditCopies : public vell::TextControlEvents {
public:
    void textChange() override {}
    void textKeyPress(char16_t &) override {}
    void textDragDrop(int, double, double) override {}
    void textEdited(std::int64_t, std::int64_t, QByteArrayView inserted) override
    {
        ++edits;
        bytes.append(inserted);
    }

    std::int64_t edits = 0;
    QByteArray bytes;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    vell::installTextAccessibility();
    QApplication app(argc, argv);

    vell::QtTextControl control;
    QWidget *editor = control.widget();
    editor->resize(900, 700);
    editor->show();
    QApplication::processEvents();

    std::printf("%-8s %12s %14s %12s %14s %10s\n", "text", "generate ms", "loadText ms", "text() ms", "readText ms",
                "RSS MiB");
    for (const qsizetype mib : {1, 10, 100}) {
        const qsizetype units = mib * MiB;
        // The chunks alone, to tell the generator's share from the control's.
        const double generate = timed([&] {
            GeneratedText alone(units);
            QString chunk;
            while (alone.next(chunk))
                chunk.clear();
        });
        // Each text differs from the last one at its first character, so
        // loadText keeps nothing of the previous text.
        control.setText(QStringLiteral("-"));
        GeneratedText generated(units);
        const double load = timed([&] { vell::loadText(control, [&](QString &c) { return generated.next(c); }); });
        QApplication::processEvents();
        const long peakAfterLoad = statusKiB("VmHWM:");
        qsizetype whole = 0;
        const double text = timed([&] { whole = control.text().size(); });
        qsizetype pieces = 0;
        const double read =
            timed([&] { control.readText(0, control.length(), [&](QStringView piece) { pieces += piece.size(); }); });
        if (whole != units || pieces != units || control.length() != units)
            std::printf("length mismatch: %lld %lld %lld\n", qlonglong(whole), qlonglong(pieces),
                        qlonglong(control.length()));
        std::printf("%5lld MiB %12.1f %14.1f %12.1f %14.1f %10.1f\n", qlonglong(mib), generate, load, text, read,
                    statusKiB("VmRSS:") / 1024.0);
        if (mib == 100)
            std::printf("Peak RSS after loading 100 MiB, before text(): %.1f MiB\n", peakAfterLoad / 1024.0);
        if (mib == 1) {
            // For comparison with the same keys at the end of 100 MiB.
            control.setSelStart(control.length());
            printKeys(editor, "at the end", 50);
        }
    }

    const std::int64_t end = control.length();
    std::printf("\nAt the end of the 100 MiB text (%lld UTF-16 units):\n", qlonglong(end));
    std::printf("  %-44s %10.3f ms\n", "setSelStart(end)", timed([&] { control.setSelStart(end); }));
    std::printf("  %-44s %10.3f ms\n", "select the last 1000 characters", timed([&] {
                    control.setSelStart(end - 1000);
                    control.setSelLength(1000);
                }));
    std::printf("  %-44s %10.3f ms\n", "setSelText over them", timed([&] { control.setSelText("remplacé"); }));
    std::printf("  %-44s %10.3f ms\n", "selStart() + selLength() + length()", timed([&] {
                    volatile std::int64_t sum = control.selStart() + control.selLength() + control.length();
                    (void)sum;
                }));
    QApplication::processEvents();

    printKeys(editor, "at the end", 200);
    // The control's own share of a key: the processor time of the key's
    // events alone, repaints left out, as the median of many. A letter and
    // a Backspace in turn, so that the line keeps its length (a line's
    // layout grows with it).
    const auto printKeyMicros = [&](const char *heard) {
        control.setSelStart(control.length());
        std::vector<double> letters, backspaces;
        for (int i = 0; i < 1000; ++i) {
            letters.push_back(keyMicros(editor, Qt::Key_E, QStringLiteral("é")));
            backspaces.push_back(keyMicros(editor, Qt::Key_Backspace, QStringLiteral("\b")));
            if (i % 50 == 49)
                QApplication::processEvents();
        }
        std::printf("  %-44s %7.1f us letter, %7.1f us Backspace\n", heard, median(letters), median(backspaces));
    };
    std::printf("  Processor time of a key at the end, repaints aside (median of 1000):\n");
    printKeyMicros("no textEdited handler");
    {
        // As the journal hears them: every edit's inserted bytes copied.
        EditCopies copies;
        control.setEvents(&copies);
        printKeyMicros("every textEdited heard, its bytes copied");
        control.setEvents(nullptr);
        std::printf("  (%lld edits heard, %lld bytes)\n", qlonglong(copies.edits), qlonglong(copies.bytes.size()));
    }
    control.setSelStart(end / 2);
    printKeys(editor, "in the middle", 50);

    // An edit between CR and LF: it once made the control rebuild its UTF-16 index.
    control.setSelStart(control.length());
    control.setSelText(QStringLiteral("\r\n"));
    control.setSelStart(control.length() - 1);
    std::printf("  %-44s %10.3f ms\n", "setSelText between CR and LF", timed([&] { control.setSelText("x"); }));

    std::printf("\nPeak RSS (VmHWM): %.1f MiB\n", statusKiB("VmHWM:") / 1024.0);

    // The path a file takes: the same 100 MiB handed over as UTF-8, made
    // beforehand so that only the control is timed.
    {
        std::vector<QByteArray> chunks;
        std::int64_t bytes = 0;
        GeneratedText generated(100 * MiB);
        QString chunk;
        while (generated.next(chunk)) {
            chunks.push_back(chunk.toUtf8());
            bytes += chunks.back().size();
            chunk.clear();
        }
        control.setText(QStringLiteral("-"));
        std::size_t next = 0;
        const double load = timed([&] {
            control.loadUtf8(
                [&](QByteArray &c) {
                    if (next == chunks.size())
                        return false;
                    c = chunks[next++];
                    return true;
                },
                bytes);
        });
        QByteArray back;
        const double read =
            timed([&] { control.readUtf8(0, control.length(), [&](QByteArrayView piece) { back += piece; }); });
        std::printf("loadUtf8 of 100 MiB (chunks made beforehand): %.1f ms; readUtf8 of it whole: %.1f ms\n", load,
                    read);
    }
    return 0;
}
