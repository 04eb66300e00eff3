// The real text control holding more than 4 GiB: keys, a selection, calls,
// undo, redo and a drop at places past 2^31 and past 2^32, where QScintilla
// hands the positions of its notifications on cut to 32 bits, and near the
// start, where a cut position past 4 GiB would land too. Each edit told
// must be exact, and the text read back whole is the text. Needs about
// 5 GiB of memory; skipped when the machine has not got it.

#include "textarea/qt/QtTextControl.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vell {
namespace {

using Sci = QsciScintillaBase;

// Edits a text of more than 4 GiB at its end, near its start and past 2^32 bytes, and compares the
// edits the control tells with the ones expected. SetUp loads the same block 4160 times, so a
// stretch of the text can be worked out from one block instead of a second copy. The steps then
// run in order on one document, each starting from what the last one left, and Told collects their
// edits until take() empties it. At the end the whole text is read back and compared byte by byte.
struct Edit {
    std::int64_t position;
    std::int64_t removed;
    QByteArray inserted;
    bool operator==(const Edit &) const = default;
    friend void PrintTo(const Edit &e, std::ostream *os)
    {
        *os << e.removed << " removed at " << e.position << ", \"" << e.inserted.toStdString() << "\" put in";
    }
};

class Told : public TextControlEvents {
public:
    void textChange() override { ++changes; }
    // Keeps a copy of the bytes, because they come as a view and are compared only after the call
    // that told them.
    void textEdited(std::int64_t position, std::int64_t removed, QByteArrayView inserted) override
    {
        edits.push_back({position, removed, inserted.toByteArray()});
    }
    void textKeyPress(char16_t &) override {}
    void textDragDrop(int, double, double) override {}
    // Hands the edits over and leaves the list empty, so a step is compared with its own edits
    // alone.
    std::vector<Edit> take() { return std::exchange(edits, {}); }

    std::vector<Edit> edits;
    int changes = 0;
};

// Reads the kernel's estimate, given in kB, and turns it into bytes. Where it cannot be read the
// answer is 0, which makes the test skip.
std::int64_t availableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : meminfo.readAll().split('\n'))
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// A block of whole lines of about 1000 bytes, some characters of two and
// four bytes among them, repeated to make the text.
QByteArray makeBlock()
{
    // 918 bytes but only 758 UTF-16 units, so byte and unit positions drift apart: "été " is 6
    // bytes for 4 units, the 😀 and its space 5 for 3.
    const QByteArray line = QByteArray("ligne ") + QByteArray("\xC3\xA9t\xC3\xA9 ").repeated(60) +
                            QByteArray("\xF0\x9F\x98\x80 ").repeated(20) + QByteArray("fin").repeated(150) + "\r\n";
    QByteArray block;
    // Only whole lines go in, so a block never ends inside a character or between CR and LF. 1142
    // lines fit in 1 MiB: 1,048,356 bytes, or 865,636 units.
    while (block.size() + line.size() <= (1 << 20))
        block += line;
    return block;
}

class LargeText : public ::testing::Test {
protected:
    static constexpr std::int64_t Blocks = 4160; // past 2^32 bytes by about 60 MiB

    LargeText() : block(makeBlock()), blockText(QString::fromUtf8(block)), control(&window)
    {
        control.widget()->resize(600, 400);
        control.setEvents(&told);
    }

    void SetUp() override
    {
        // The text takes a little over 4 GiB, and 1 GiB is asked for on top of it.
        const std::int64_t needed = Blocks * block.size() + (std::int64_t(1) << 30);
        if (availableMemory() < needed)
            GTEST_SKIP() << "needs " << needed / (1 << 20) << " MiB of memory, the machine has "
                         << availableMemory() / (1 << 20);
        window.resize(600, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        control.setFocus();
        std::int64_t given = 0;
        control.loadUtf8(
            [&](QByteArray &chunk) {
                if (given == Blocks)
                    return false;
                ++given;
                chunk = block;
                return true;
            },
            Blocks * block.size());
        // What the load told is dropped, so the first step starts from an empty list.
        told.take();
    }

    // About 3.6 billion: past 2^31, though only the byte count passes 2^32.
    std::int64_t units() const { return Blocks * blockText.size(); }

    QString read(std::int64_t from, std::int64_t to) const
    {
        QString s;
        control.readText(from, to, [&](QStringView piece) { s += piece; });
        return s;
    }

    // The text loaded, at `from` for `count` units.
    QString loaded(std::int64_t from, std::int64_t count) const
    {
        QString s;
        // The blocks have the same length in units, so the place within a block is the remainder.
        for (std::int64_t u = from; u < from + count; ++u)
            s += blockText[qsizetype(u % blockText.size())];
        return s;
    }

    void key(char c) { QTest::keyClick(control.widget(), c); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(control.widget(), k, m); }

    Sci *scintilla() const { return static_cast<Sci *>(control.widget()); }

    // The order matters: blockText is made from block, and control takes window as its parent, so
    // each must stand after what it needs.
    QByteArray block;
    QString blockText;
    QWidget window;
    QtTextControl control;
    Told told;
};

TEST_F(LargeText, EveryPositionIsExactPast2GiBAndPast4GiB)
{
    ASSERT_GT(Blocks * block.size(), std::int64_t(1) << 32);
    EXPECT_TRUE(control.diagnostics().largeDocument());
    const std::int64_t end = units();
    ASSERT_EQ(control.length(), end);
    const std::int64_t past2GiB = (std::int64_t(1) << 31) + 7; // in units, past 2^31 bytes too
    EXPECT_EQ(read(past2GiB, past2GiB + 40), loaded(past2GiB, 40));
    EXPECT_EQ(read(end - 40, end), loaded(end - 40, 40));

    // Past 4 GiB in bytes, and where its cut position would point.
    const std::int64_t past4GiB = end - 1000;
    // The last 1000 units take little more than 1000 bytes, so past4GiB is still over 60 MiB
    // beyond 2^32, while this place needs no more than a few bits.
    const std::int64_t nearStart = 10;
    // The order matters, since positions follow from the steps before: once "é" and "z" have gone
    // in, the text ends at end + 2, and the undos then take the edits back newest first.
    const struct {
        const char *name;
        std::function<void()> act;
        std::vector<Edit> expected;
    } steps[] = {
        {"a letter at the end",
         [&] {
             control.setSelStart(end);
             key('x');
         },
         {{end, 0, "x"}}},
        {"Backspace at the end", [&] { key(Qt::Key_Backspace); }, {{end, 1, ""}}},
        {"a letter past 4 GiB",
         [&] {
             control.setSelStart(past4GiB);
             // Sent as an event carrying its own text, since key(char) can only type one-byte
             // characters.
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"));
             QApplication::sendEvent(control.widget(), &press);
         },
         {{past4GiB, 0, "\xC3\xA9"}}},
        {"a letter near the start",
         [&] {
             control.setSelStart(nearStart);
             key('z');
         },
         {{nearStart, 0, "z"}}},
        {"the last six characters replaced",
         [&] {
             control.setSelStart(end + 2 - 6);
             control.setSelLength(6);
             EXPECT_EQ(control.selText(), loaded(end - 6, 6));
             control.setSelText(QStringLiteral("fin"));
         },
         {{end + 2 - 6, 6, "fin"}}},
        {"undo of the replacement",
         [&] { key(Qt::Key_Z, Qt::ControlModifier); },
         {{end + 2 - 6, 3, loaded(end - 6, 6).toUtf8()}}},
        {"undo near the start", [&] { key(Qt::Key_Z, Qt::ControlModifier); }, {{nearStart, 1, ""}}},
        {"undo past 4 GiB", [&] { key(Qt::Key_Z, Qt::ControlModifier); }, {{past4GiB, 1, ""}}},
        {"undo of Backspace", [&] { key(Qt::Key_Z, Qt::ControlModifier); }, {{end, 0, "x"}}},
        {"redo of Backspace", [&] { key(Qt::Key_Y, Qt::ControlModifier); }, {{end, 1, ""}}},
        {"redo past 4 GiB", [&] { key(Qt::Key_Y, Qt::ControlModifier); }, {{past4GiB, 0, "\xC3\xA9"}}},
        {"a drop near the end with the caret at the start",
         [&] {
             // Scrolls the end into view, where the drop point can be drawn. The next call moves
             // the caret to the start without scrolling back.
             scintilla()->SendScintilla(Sci::SCI_DOCUMENTEND);
             scintilla()->SendScintilla(Sci::SCI_SETEMPTYSELECTION, 0UL);
             // Five bytes from the end is just before the final "fin" and its CR LF. These are
             // ASCII, so it is also five units.
             const long target = scintilla()->SendScintilla(Sci::SCI_GETLENGTH) - 5;
             const QPoint at(int(scintilla()->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0, target)) + 1,
                             int(scintilla()->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0, target)) + 2);
             QMimeData data;
             data.setText(QStringLiteral("glissé"));
             QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(scintilla()->viewport(), &enter);
             QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(scintilla()->viewport(), &move);
             QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(scintilla()->viewport(), &drop);
         },
         {{end + 1 - 5, 0, "gliss\xC3\xA9"}}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        QApplication::processEvents();
        EXPECT_EQ(told.take(), step.expected);
        ASSERT_EQ(control.diagnostics().missedChangeRecounts(), 0);
        ASSERT_EQ(control.diagnostics().guessedChanges(), 0);
    }

    // What stands now: the loaded text with "é" past 4 GiB and the drop.
    const std::int64_t dropped = end + 1 - 5;
    ASSERT_EQ(control.length(), end + 1 + 6);
    EXPECT_EQ(read(past4GiB - 3, past4GiB + 4), loaded(past4GiB - 3, 3) + "é" + loaded(past4GiB, 3));
    // The "é" put in earlier shifts what follows by one unit, so the text read at dropped - 2 was
    // loaded at dropped - 3.
    EXPECT_EQ(read(dropped - 2, dropped + 8), loaded(dropped - 3, 2) + "glissé" + loaded(dropped - 1, 2));
    EXPECT_EQ(read(0, 20), loaded(0, 20));

    // The whole text read back as a save reads it, against what it should be.
    const QByteArray inserts[] = {"\xC3\xA9", "gliss\xC3\xA9"};
    // The byte place of unit past4GiB: whole blocks count in full, and the units left over are
    // turned to UTF-8 to learn their bytes.
    const std::int64_t at[] = {QString(blockText).left(int(past4GiB % blockText.size())).toUtf8().size() +
                                   past4GiB / blockText.size() * block.size(),
                               0};
    std::int64_t byte = 0;
    std::int64_t mismatches = 0;
    QByteArray expected;
    // The drop went in 5 bytes before the end of the text it found.
    const std::int64_t droppedByte = scintilla()->SendScintilla(Sci::SCI_GETLENGTH) - 7 - 5;
    control.readUtf8(0, control.length(), [&](QByteArrayView piece) {
        for (const char c : piece) {
            // Bytes before the first insertion are the loaded ones, and so on.
            std::int64_t original = byte;
            char want;
            if (byte >= at[0] && byte < at[0] + 2) {
                want = inserts[0][qsizetype(byte - at[0])];
            } else if (byte >= droppedByte && byte < droppedByte + 7) {
                want = inserts[1][qsizetype(byte - droppedByte)];
            } else {
                // Takes off the inserted bytes already passed, so the remainder points to the
                // loaded byte: 2 after the "é", 9 once the drop is passed as well.
                original -= byte >= at[0] + 2 ? 2 : 0;
                original -= byte >= droppedByte + 7 ? 7 : 0;
                want = block[qsizetype(original % block.size())];
            }
            // Counted here and checked once at the end, rather than with one assertion for each of
            // over four billion bytes.
            mismatches += c != want;
            ++byte;
        }
    });
    EXPECT_EQ(byte, Blocks * block.size() + 2 + 7);
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace vell
