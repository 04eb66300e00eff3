// The real text control under real key, input-method, drop and
// accessibility traffic: what the contract cannot reach through the
// interface.

#include "textarea/qt/QtTextControl.h"
#include "windows/QtClipboard.h"

#include "EditReplay.h"
#include "LoadText.h"
#include "ValuePrinters.h"

#include <Qsci/qsciscintilla.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vell {
namespace {

using Sci = QsciScintillaBase;

// Drives the real control through keys, input method, drops, clipboard, loads and accessibility
// calls, and checks the text, the positions, the undo history and the events told. The recorder
// keeps the characters typed, while its base follows the edits in a replay with its own copy of
// the text. In the fixture, start() sets a text and clears the record, a test acts, and
// expectEditsRebuildTheText() compares the replay's copy with the control's text, once more in
// TearDown. LongLines adds texts of thousands of bytes, which Scintilla holds in short rows and
// which must come back without the row breaks.
class Recorder : public FollowedEvents {
public:
    using FollowedEvents::FollowedEvents;
    // Records the character as it was raised, before onKey may change it, so keys shows what was
    // typed and the text shows what the handler made of it.
    void textKeyPress(char16_t &code) override
    {
        keys.push_back(code);
        if (onKey)
            onKey(code);
    }
    void textDragDrop(int, double, double) override {}

    // From here on, the edits are followed from the text as it stands.
    void clear()
    {
        textsAtChange.clear();
        keys.clear();
        // Needed after a load as well: a load tells no edits, so the replay's copy would otherwise
        // still be the text from before it.
        replay.start(control_.text());
    }

    std::u16string keys;
    std::function<void(char16_t &)> onKey;
};

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    char ascii = 0; // sent as this character, with its own text
};

// Shows the control alone in a window that is active and has the focus, so that keys and shortcuts
// take their usual way through Qt. googletest builds the fixture anew for each test, so no text,
// history or limit set in one reaches the next.
class RealTextControl : public ::testing::Test {
protected:
    RealTextControl() : control(&window), events(control)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(control.widget());
        window.resize(480, 320);
        control.setEvents(&events);
        // Every load here fills its document on the control's thread, as
        // a large one does.
        control.diagnostics().fillAsideFrom(0);
    }

    void SetUp() override
    {
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        control.setFocus();
        // The focus may arrive a little after the window has become active, so it is waited for
        // before a test starts typing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor()->hasFocus(); }));
    }

    // Whatever the test did, the index followed every change from
    // Scintilla's notifications, and the edits told rebuild the text.
    void TearDown() override
    {
        // Lets late notifications arrive, so that a change told after the test's last step is
        // checked too.
        QApplication::processEvents();
        EXPECT_EQ(control.diagnostics().missedChangeRecounts(), 0);
        EXPECT_EQ(control.diagnostics().guessedChanges(), 0);
        expectEditsRebuildTheText();
    }

    // Passes only if the edits told since the last clear(), applied one after another, give the
    // control's text, and the replay has noted no change without an edit and no fault.
    void expectEditsRebuildTheText()
    {
        EXPECT_EQ(events.replay.copy, control.text());
        EXPECT_EQ(events.replay.unexplainedChanges, 0);
        EXPECT_EQ(events.replay.faults, std::vector<std::string>());
    }

    QWidget *editor() const { return control.widget(); }
    QsciScintilla *scintilla() const { return static_cast<QsciScintilla *>(control.widget()); }
    QWidget *viewport() const { return scintilla()->viewport(); }

    // Puts the text, caret and selection in place and only then clears the record, so a test sees
    // the events of its own actions alone. Positions are in UTF-16 units.
    void start(const QString &text, std::int64_t caret, std::int64_t selected = 0)
    {
        control.setText(text);
        control.setSelStart(caret);
        control.setSelLength(selected);
        QApplication::processEvents();
        events.clear();
    }

    // Sends the key code where ascii is 0, otherwise the character itself, with the same modifiers
    // either way.
    void press(Key k)
    {
        if (k.ascii)
            QTest::keyClick(editor(), k.ascii, k.modifiers);
        else
            QTest::keyClick(editor(), k.key, k.modifiers);
    }

    // Text dropped from elsewhere at the place drawn for byte `byte`.
    void dropAt(std::int64_t byte, const QString &text)
    {
        QMimeData data;
        data.setText(text);
        // A pixel right and two down from the character's corner, so that the point lies in its
        // cell and not on the edge between two.
        const QPoint at(int(scintilla()->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0, long(byte))) + 1,
                        int(scintilla()->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0, long(byte))) + 2);
        // Qt gives a drop to a widget that has first taken the drag, so enter and move are sent
        // before it.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &drop);
    }

    // Every position against the text itself, after random edits of every
    // kind that reach the control: calls, loads cut anywhere, keys, pastes,
    // drops, undo and redo.
    // With Lines::Long, lines of thousands of bytes and U+0085 too: the
    // rows they are shown in never pass 4096 bytes.
    enum class Lines { Short, Long };
    void randomEdits(std::uint32_t seed, int steps, Lines lines = Lines::Short);
    void loadWithCountsAndEdit(const std::vector<QString> &characters);

    // Members are built in this order: the control needs its window, and the recorder needs the
    // control whose text it follows.
    QWidget window;
    QtTextControl control;
    Recorder events;
};

TEST_F(RealTextControl, KeyPressIsRaisedForTypedCharactersOnly)
{
    struct Case {
        const char *name;
        Key key;
        std::u16string expected;
    };
    // Enter raises CR whatever line end the text uses, and Tab and Backspace raise their control
    // codes. Delete, the moves, F3 and the Ctrl chords raise nothing, even those that act on the
    // text or the selection.
    const Case cases[] = {
        {"letter", {Qt::Key_A}, u"a"},
        {"capital", {Qt::Key_A, Qt::ShiftModifier, 'A'}, u"A"},
        {"digit", {Qt::Key_5}, u"5"},
        {"space", {Qt::Key_Space}, u" "},
        {"Enter", {Qt::Key_Return}, u"\r"},
        {"keypad Enter", {Qt::Key_Enter, Qt::KeypadModifier}, u"\r"},
        {"Tab", {Qt::Key_Tab}, u"\t"},
        {"Backspace", {Qt::Key_Backspace}, u"\b"},
        {"Delete", {Qt::Key_Delete}, u""},
        {"Left", {Qt::Key_Left}, u""},
        {"Home", {Qt::Key_Home}, u""},
        {"Escape", {Qt::Key_Escape}, u""},
        {"F3", {Qt::Key_F3}, u""},
        {"Ctrl+C", {Qt::Key_C, Qt::ControlModifier}, u""},
        {"Ctrl+A", {Qt::Key_A, Qt::ControlModifier}, u""},
        {"Ctrl+1", {Qt::Key_1, Qt::ControlModifier}, u""},
        {"Ctrl+Z", {Qt::Key_Z, Qt::ControlModifier}, u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start("abc\r\ndef", 4);
        press(c.key);
        EXPECT_EQ(events.keys, c.expected);
    }
}

TEST_F(RealTextControl, EachKeyThatChangesTheTextRaisesOneChangeAfterIt)
{
    // changes is 0 or 1: a key typed over a selection both deletes and inserts, and that is still
    // one change.
    struct Case {
        const char *name;
        QString text;
        std::int64_t caret;
        std::int64_t selected;
        Key key;
        QString expected;
        size_t changes;
    };
    // Positions count UTF-16 units, so in "a😀b" caret 3 stands after the pair, and one Backspace
    // must take units 1 and 2.
    const Case cases[] = {
        {"letter", "abc", 1, 0, {Qt::Key_X}, "axbc", 1},
        {"letter over a selection", "abc", 0, 2, {Qt::Key_X}, "xc", 1},
        {"Enter in an empty text", "", 0, 0, {Qt::Key_Return}, "\n", 1},
        {"Backspace", "abc", 2, 0, {Qt::Key_Backspace}, "ac", 1},
        {"Backspace at the start changes nothing", "abc", 0, 0, {Qt::Key_Backspace}, "abc", 0},
        {"Backspace after CR LF takes both", "a\r\nb", 3, 0, {Qt::Key_Backspace}, "ab", 1},
        {"Backspace after a surrogate pair takes both halves", "a😀b", 3, 0, {Qt::Key_Backspace}, "ab", 1},
        {"Delete", "abc", 1, 0, {Qt::Key_Delete}, "ac", 1},
        {"Delete at the end changes nothing", "abc", 3, 0, {Qt::Key_Delete}, "abc", 0},
        {"Delete before CR LF takes both", "a\r\nb", 1, 0, {Qt::Key_Delete}, "ab", 1},
        {"Tab over lines replaces them", "a\nb", 0, 3, {Qt::Key_Tab}, "\t", 1},
        {"arrow", "abc", 1, 0, {Qt::Key_Right}, "abc", 0},
        {"select all", "abc", 1, 0, {Qt::Key_A, Qt::ControlModifier}, "abc", 0},
        {"Ctrl chord no command claims", "abc", 1, 0, {Qt::Key_1, Qt::ControlModifier}, "abc", 0},
        {"Ctrl+C without a menu", "abc", 0, 2, {Qt::Key_C, Qt::ControlModifier}, "abc", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(c.text, c.caret, c.selected);
        press(c.key);
        EXPECT_EQ(control.text(), c.expected);
        EXPECT_EQ(control.length(), c.expected.size());
        // Counted right after the key and again once the event queue has run: the change must
        // neither wait for the queue nor be told a second time from it.
        ASSERT_EQ(events.textsAtChange.size(), c.changes) << "by the end of the key's event";
        // The text was read at the moment of the change, so a change raised halfway through a
        // replacement would show something other than the final text.
        for (const QString &seen : events.textsAtChange)
            EXPECT_EQ(seen, c.expected);
        QApplication::processEvents();
        EXPECT_EQ(events.textsAtChange.size(), c.changes) << "later";
        expectEditsRebuildTheText();
        // Edits and changes go together: a key that does nothing tells neither.
        EXPECT_EQ(events.replay.edits > 0, c.changes > 0);
    }
}

TEST_F(RealTextControl, UndoAndRedoAreOneChangeEachAndSetTextIsOneStep)
{
    start("", 0);
    // Unlike a load, setText can be undone, which the second Ctrl+Z below relies on. The text was
    // empty before it, so that undo ends at "".
    control.setText("abc\r\n");
    control.setSelStart(5);
    press({Qt::Key_X});
    ASSERT_EQ(control.text(), "abc\r\nx");
    events.clear();

    press({Qt::Key_Z, Qt::ControlModifier});
    EXPECT_EQ(control.text(), "abc\r\n");
    press({Qt::Key_Z, Qt::ControlModifier});
    EXPECT_EQ(control.text(), "");
    press({Qt::Key_Y, Qt::ControlModifier});
    EXPECT_EQ(control.text(), "abc\r\n");
    // Three commands, three changes: one Ctrl+Z takes back the "x", the next the whole setText,
    // and Ctrl+Y gives that back.
    EXPECT_EQ(events.textsAtChange, (std::vector<QString>{"abc\r\n", "", "abc\r\n"}));
    expectEditsRebuildTheText();

    // A loaded text has no history to undo.
    loadText(control, [done = false](QString &chunk) mutable {
        chunk = "chargé";
        // exchange gives back the old value: false on the first call, so the chunk is taken, and
        // true on the second, which ends the load.
        return !std::exchange(done, true);
    });
    events.clear();
    press({Qt::Key_Z, Qt::ControlModifier});
    EXPECT_EQ(control.text(), "chargé");
    EXPECT_TRUE(events.textsAtChange.empty());

    // Typing here makes a step to undo, so the Ctrl+Z after the next load shows that the load
    // dropped it.
    control.setSelStart(6);
    press({Qt::Key_X});
    control.loadUtf8(
        [done = false](QByteArray &chunk) mutable {
            chunk = "en UTF-8 \xE2\x82\xAC";
            return !std::exchange(done, true);
        },
        0);
    events.clear();
    press({Qt::Key_Z, Qt::ControlModifier});
    EXPECT_EQ(control.text(), "en UTF-8 €");
    EXPECT_TRUE(events.textsAtChange.empty());
}

// Paste, undo and redo reach Scintilla without our calls: each change they
// make is told as it is made, and a replacement, or the undo of one, as one
// edit.
TEST_F(RealTextControl, PasteUndoAndRedoAreToldAsEditsThatRebuildTheText)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("collé 😀"));
    // For undos of several steps or letters: only that some edit was told is checked then, not how
    // many.
    constexpr int Several = -1;
    const auto undo = [&] { press({Qt::Key_Z, Qt::ControlModifier}); };
    const auto redo = [&] { press({Qt::Key_Y, Qt::ControlModifier}); };
    // The steps build on each other and must keep their order. The start selects "c" and the CR LF
    // of "abc\r\ndef", so the paste leaves "ab", the pasted text and "def".
    const struct {
        const char *name;
        std::function<void()> act;
        QString expected;
        int edits;
    } steps[] = {
        {"paste over a selection", [&] { scintilla()->paste(); }, "abcollé 😀def", 1},
        {"undo of the paste", undo, "abc\r\ndef", 1},
        {"redo of the paste", redo, "abcollé 😀def", 1},
        {"typed letters", [&] { QTest::keyClicks(editor(), QStringLiteral("xyz")); }, "abcollé 😀xyzdef", 3},
        {"undo of the letters", undo, "abcollé 😀def", Several},
        {"setText", [&] { control.setText(QStringLiteral("ab😁\r\n")); }, "ab😁\r\n", 1},
        {"undo of setText", undo, "abcollé 😀def", 1},
        {"redo of setText", redo, "ab😁\r\n", 1},
        {"undo back to the start",
         [&] {
             for (int k = 0; k < 2; ++k)
                 undo();
         },
         "abc\r\ndef", Several},
    };
    start("abc\r\ndef", 2, 3);
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        // Edits are counted from here for each step, while the control keeps its text and history
        // from the step before.
        events.clear();
        step.act();
        QApplication::processEvents();
        EXPECT_EQ(control.text(), step.expected);
        if (step.edits == Several)
            EXPECT_GT(events.replay.edits, 0);
        else
            EXPECT_EQ(events.replay.edits, step.edits);
        expectEditsRebuildTheText();
    }
}

TEST_F(RealTextControl, UndoOfAnEditBetweenCrAndLfKeepsPositionsExact)
{
    // The caret stands between CR and LF. Putting "xy" there makes two line ends of one, and the
    // undo joins them again, so the positions after them must come back to what they were: "b" at
    // unit 3.
    start("a\r\nb", 2);
    control.setSelText("xy");
    press({Qt::Key_Z, Qt::ControlModifier});
    ASSERT_EQ(control.text(), "a\r\nb");
    EXPECT_EQ(control.length(), 4);
    control.setSelStart(3);
    control.setSelLength(1);
    EXPECT_EQ(control.selText(), "b");
}

// What the contract cannot see of a failed load: the history and the keys.
TEST_F(RealTextControl, AFailedLoadKeepsTheHistoryAndTheControlKeepsWorking)
{
    start("keep", 4);
    press({Qt::Key_M, Qt::NoModifier, 'm'});
    press({Qt::Key_E, Qt::NoModifier, 'e'});
    ASSERT_EQ(control.text(), "keepme");
    struct Failure {};
    int pieces = 0;
    // Three chunks of 1 MiB are taken before the fourth call throws, so the load fails with part
    // of the text already handed over. The source's own exception must come out of loadUtf8.
    EXPECT_THROW(control.loadUtf8(
                     [&](QByteArray &chunk) {
                         if (++pieces == 4)
                             throw Failure();
                         chunk = QByteArray(1 << 20, 'x');
                         return true;
                     },
                     4 << 20),
                 Failure);
    EXPECT_EQ(control.text(), "keepme");
    EXPECT_EQ(control.selStart(), 6);
    // One undo takes back both typed letters, so the history from before the load is still there
    // and still fits the text.
    press({Qt::Key_Z, Qt::ControlModifier});
    EXPECT_EQ(control.text(), "keep");
    press({Qt::Key_S, Qt::NoModifier, 's'});
    EXPECT_EQ(control.text(), "keeps");
    EXPECT_EQ(control.length(), 5);
}

// A load stopped while its thread makes the room (zero-filled: about 0.1 s
// for this one) or with pieces on their way, as Annuler stops it from the
// waiting function or from the source: nothing of it is seen, the history
// is whole, and what it had made is let go of once the thread's step ends.
TEST_F(RealTextControl, ALoadStoppedWhileItsThreadWorksLeavesNothingBehind)
{
    struct Stop {};
    const struct {
        const char *name;
        bool stopWaiting; // else from the source, at its 40th piece
    } cases[] = {{"while the room is made", true}, {"with pieces on their way", false}};
    // Room is asked for 256 MiB, although the source would give 16 MiB at most (64 pieces of 256
    // KiB), so that making the room lasts long enough to be waited for.
    const std::int64_t hint = std::int64_t(256) << 20;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start("keep", 4);
        press({Qt::Key_M, Qt::NoModifier, 'm'});
        ASSERT_EQ(control.text(), "keepm");
        events.clear();
        int waits = 0;
        int pieces = 0;
        EXPECT_THROW(control.loadUtf8(
                         [&](QByteArray &chunk) {
                             if (++pieces == 40 && !c.stopWaiting)
                                 throw Stop();
                             if (pieces > 64)
                                 return false;
                             chunk = QByteArray(1 << 18, 'x');
                             // A line feed every 8 bytes keeps the lines short, so no line here is
                             // long enough to be cut into rows.
                             for (qsizetype at = 7; at < chunk.size(); at += 8)
                                 chunk[at] = '\n';
                             return true;
                         },
                         hint,
                         [&] {
                             ++waits;
                             if (c.stopWaiting)
                                 throw Stop();
                         }),
                     Stop);
        if (c.stopWaiting) {
            // One piece is asked for before the first wait, and none after the stop.
            EXPECT_EQ(pieces, 1);
        }
        EXPECT_EQ(control.text(), "keepm");
        EXPECT_EQ(control.selStart(), 5);
        EXPECT_TRUE(events.textsAtChange.empty());
        // Waited for up to 10 seconds, so that a document still being let go of does not run on
        // into the next case.
        EXPECT_TRUE(QTest::qWaitFor([] { return DetachedDocument::beingLetGo() == 0; }, 10000));
        press({Qt::Key_Z, Qt::ControlModifier});
        EXPECT_EQ(control.text(), "keep");
        events.clear();
    }
}

// Chunks told with their UTF-16 units, as the files side tells a
// Windows-1252 file's (each byte one unit), in stretches that end anywhere
// between characters: the control takes the counts, and every position
// falls where they say, before and after edits. Also where the document's
// bytes are not the chunks' (a long line cut into rows, U+0085 kept as FE),
// first among short lines and from the first chunk on.
TEST_F(RealTextControl, CountsToldWithTheChunksPlaceEveryPosition)
{
    // More than the 4096 bytes a row may hold, so this run must be cut wherever it stands.
    const QString longRun = QString(4500, 'l');
    const QString nel(QChar(0x85));
    const std::vector<std::vector<QString>> shapes = {
        {"a", "é", "€", "\r\n", "\r", "\n", "mot "},
        {"a", "é", "€", "\r\n", "\n", "mot ", "a", "é", "€", "\r\n", "\n", "mot ", longRun, nel},
        {longRun, "é", "😀", nel, "mot ", "\n"},
    };
    for (const std::vector<QString> &characters : shapes)
        loadWithCountsAndEdit(characters);
}

void RealTextControl::loadWithCountsAndEdit(const std::vector<QString> &characters)
{
    SCOPED_TRACE(characters.size());
    QString text;
    // The index walks the list unevenly. With seven pieces 7k drops out and k / 3 is left, so k =
    // 0, 1, 2 give "a" and 3, 4, 5 give "é". With fourteen the long run first comes at k = 15 (105
    // + 5 = 110, remainder 12), after fifteen short pieces; with six it comes at k = 0.
    for (int k = 0; text.size() < 12000; ++k)
        text += characters[(k * 7 + k / 3) % characters.size()];
    // Five stretches of 37 units make a chunk of 185, so chunk ends fall anywhere in a line and
    // inside the long runs.
    const qsizetype stretch = 37;
    qsizetype at = 0;
    control.load(
        [&](QByteArray &chunk, std::vector<TextControl::CountedBytes> &counts) {
            if (at >= text.size())
                return false;
            // A chunk of a few stretches; CR LF may be cut between them.
            for (int k = 0; k < 5 && at < text.size(); ++k) {
                const QByteArray utf8 = text.mid(at, stretch).toUtf8();
                // Appended, so the chunk and its counts must come in empty at each call.
                chunk += utf8;
                // Bytes and units of one stretch: 37 letters "a" would give {37, 37}, 37 "é" {74,
                // 37}. The last stretch may be shorter, hence the min.
                counts.push_back({utf8.size(), std::min(stretch, text.size() - at)});
                at += stretch;
            }
            return true;
        },
        text.toUtf8().size(), {});
    ASSERT_EQ(control.text(), text);
    EXPECT_EQ(control.length(), text.size());
    events.clear();
    const auto everyPositionIsRight = [&](const QString &expected) {
        // Every thirteenth position is tried, which keeps the test short and still meets the lines
        // at changing places.
        for (std::int64_t k = 0; k < expected.size(); k += 13) {
            // No caret goes between a surrogate pair's halves.
            if (expected[k].isLowSurrogate())
                continue;
            control.setSelStart(k);
            control.setSelLength(2);
            ASSERT_EQ(control.selStart(), k);
            ASSERT_EQ(control.selText(), expected.mid(k, 2)) << "position " << k;
        }
    };
    everyPositionIsRight(text);
    // Nine units go in at 2000, two of them the pair 𝄞, so the positions after it must all move by
    // nine from where the counts of the load had put them.
    control.setSelStart(2000);
    control.setSelText("𝄞 inséré");
    everyPositionIsRight(text.left(2000) + "𝄞 inséré" + text.mid(2000));
}

void RealTextControl::randomEdits(std::uint32_t seed, int steps, Lines lines)
{
    // The standard fixes the numbers mt19937 gives for a seed, so a failing run can be repeated
    // with the same seed.
    std::mt19937 random(seed);
    const bool longLines = lines == Lines::Long;
    // Lone CR and LF are among the pieces, so an edit can join two of them into one line end or
    // part one that was whole.
    const QString shortPieces[] = {"a", "é", "€", "😀", "\r", "\n", "\r\n", QString(QChar(0)), "mot "};
    // Long pieces often, line ends seldom: lines of several kilobytes.
    const QString run = "mot " + QString(1200, 'l');
    // The run of 1204 units fills five of the twelve places, against two for line ends, so lines
    // soon pass 4096 bytes.
    const QString longPieces[] = {"a", "é", "😀", "\r\n", "\n", QString(QChar(0x85)), "mot ", run, run, run, run, run};
    const auto randomText = [&](int count) {
        QString s;
        for (int i = 0; i < count; ++i)
            s += longLines ? longPieces[random() % std::size(longPieces)]
                           : shortPieces[random() % std::size(shortPieces)];
        return s;
    };
    // From 0 to length, both included; the + 1 also keeps an empty text from causing a division by
    // zero.
    const auto somewhere = [&](std::int64_t length) { return std::int64_t(random() % (length + 1)); };
    int stepsWithRows = 0;
    start("", 0);
    for (int step = 0; step < steps; ++step) {
        events.clear();
        const std::int64_t length = control.length();
        const qsizetype chunk = 1 + qsizetype(random() % 5);
        std::string what;
        // A text past the limit goes straight to setText, which puts in fewer than 30 pieces: the
        // checks after each step go over the whole text, so its size decides how long the test
        // takes. Below the limit, setSelText and the keys have two draws in ten each, the other
        // cases one.
        switch (length > (longLines ? 20000 : 150) ? 4 : random() % 10) {
        case 0:
        case 1: {
            const std::int64_t from = somewhere(length);
            control.setSelStart(from);
            control.setSelLength(somewhere(length - from) / 2);
            control.setSelText(randomText(1 + int(random() % 4)));
            what = "setSelText";
            break;
        }
        case 2: {
            const QByteArray bytes = randomText(int(random() % 30)).toUtf8();
            qsizetype at = 0;
            control.loadUtf8(
                [&](QByteArray &piece) {
                    // One to five bytes at a time, so a chunk may end inside a character or
                    // between CR and LF. Past the end mid() gives an empty piece, which ends the
                    // load.
                    piece = bytes.mid(at, chunk);
                    at += chunk;
                    return !piece.isEmpty();
                },
                bytes.size());
            what = "loadUtf8";
            break;
        }
        case 3: {
            const QString text = randomText(int(random() % 30));
            qsizetype at = 0;
            loadText(control, [&](QString &piece) {
                // Cut by units here, so the halves of a pair may come in different pieces.
                piece = text.mid(at, chunk);
                at += chunk;
                return !piece.isEmpty();
            });
            what = "loadText";
            break;
        }
        case 4:
            control.setText(randomText(int(random() % 30)));
            what = "setText";
            break;
        case 5:
        case 6: {
            control.setSelStart(somewhere(length));
            const Key keys[] = {{Qt::Key_Return},
                                {Qt::Key_Backspace},
                                {Qt::Key_Delete},
                                {Qt::Key_X},
                                {Qt::Key_Backspace, Qt::ControlModifier},
                                {Qt::Key_Delete, Qt::ControlModifier}};
            // Short lines draw from the first four keys; Backspace and Delete with Ctrl are for
            // long lines only.
            press(keys[random() % (longLines ? std::size(keys) : 4)]);
            what = "key";
            break;
        }
        case 7: {
            const std::int64_t from = somewhere(length);
            control.setSelStart(from);
            control.setSelLength(somewhere(length - from) / 2);
            QGuiApplication::clipboard()->setText(randomText(1 + int(random() % 12)));
            scintilla()->paste();
            what = "paste";
            break;
        }
        case 8: {
            // The caret away from where the text goes in.
            control.setSelStart(somewhere(length));
            // One of eight places spread over the document, counted in bytes.
            const std::int64_t byte = scintilla()->SendScintilla(Sci::SCI_GETLENGTH) * std::int64_t(random() % 8) / 8;
            // Takes the place back to the start of the character it falls in: with a two-byte "é"
            // at 0, byte 1 gives 0, and byte 0 stays 0. Text dropped at byte 1 itself would split
            // the character.
            dropAt(scintilla()->SendScintilla(Sci::SCI_POSITIONBEFORE, long(byte + 1)),
                   randomText(1 + int(random() % 12)));
            what = "drop";
            break;
        }
        // Undo is drawn twice as often as redo, which has nothing to do unless something has been
        // undone and no edit made since.
        default: press({random() % 3 ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier}); what = "undo or redo";
        }
        QApplication::processEvents();
        const QString text = control.text();
        SCOPED_TRACE(
            testing::Message() << "step " << step << ", " << what << ", text "
                               << (longLines ? std::to_string(text.size()) + " units" : testing::PrintToString(text)));
        ASSERT_EQ(control.diagnostics().missedChangeRecounts(), 0);
        ASSERT_EQ(control.diagnostics().guessedChanges(), 0);
        // The loads replace the document without telling edits, so the replay must start again
        // from the new text before it is compared.
        if (what.rfind("load", 0) == 0) {
            ASSERT_EQ(events.replay.edits, 0);
            events.clear();
        }
        ASSERT_EQ(events.replay.copy, text);
        ASSERT_EQ(events.replay.unexplainedChanges, 0);
        ASSERT_EQ(events.replay.faults, std::vector<std::string>());
        ASSERT_EQ(control.length(), text.size());
        // The same text by the way out that gives bytes, which must agree with the one that gives
        // units.
        QByteArray utf8;
        control.readUtf8(0, text.size(), [&](QByteArrayView piece) { utf8 += piece; });
        ASSERT_EQ(utf8, text.toUtf8());
        if (longLines) {
            // CR LF is counted twice on the right, so that side is never below the number of real
            // lines; only cut rows can make Scintilla's count larger.
            if (scintilla()->SendScintilla(Sci::SCI_GETLINECOUNT) > text.count('\n') + text.count('\r') + 1)
                ++stepsWithRows;
            for (long line = 0; line < scintilla()->SendScintilla(Sci::SCI_GETLINECOUNT); ++line)
                ASSERT_LE(scintilla()->SendScintilla(Sci::SCI_GETLINEENDPOSITION, line) -
                              scintilla()->SendScintilla(Sci::SCI_POSITIONFROMLINE, line),
                          4096)
                    << "row " << line;
        }
        // A short text has each position tried. A long one has a spread of them, close together at
        // first (0, 1, 3, 7, 15) and never more than 499 units apart.
        for (std::int64_t k = 0; k <= text.size(); k += longLines ? 1 + k % 499 : 1) {
            // A caret asked for between the halves of a pair goes to the pair's start, while
            // readText still begins at the very unit asked for.
            const bool insidePair = k > 0 && k < text.size() && text[k].isLowSurrogate();
            control.setSelStart(k);
            ASSERT_EQ(control.selStart(), insidePair ? k - 1 : k) << "position " << k;
            QString read;
            control.readText(k, k + 2, [&](QStringView piece) { read += piece; });
            ASSERT_EQ(read, text.mid(k, 2)) << "position " << k;
        }
    }
    if (longLines) {
        // Guards the test itself: if the draws seldom made long lines, the checks on rows would
        // pass without having tried any.
        EXPECT_GT(stepsWithRows, steps / 4) << stepsWithRows << " steps with rows";
    }
}

TEST_F(RealTextControl, RandomEditsKeepEveryPositionExact)
{
    randomEdits(20261221, 300);
}

TEST_F(RealTextControl, RandomEditsOfLongLinesKeepPositionsExactAndRowsShort)
{
    randomEdits(20261222, 150, Lines::Long);
}

// With Scintilla's notifications cut to their 5 low bits, a text of a few
// dozen bytes has changes that fit several places, as one past 4 GiB does.
TEST_F(RealTextControl, RandomEditsKeepEveryPositionExactWithNotificationsCutShort)
{
    // Position 37 is then told as 5 (37 - 32), so the control has to find out which of the two
    // places is meant. Set before the first edit, so that it holds for the whole run.
    control.diagnostics().cutNotifiedPositions(5);
    randomEdits(4096, 400);
}

// A small document holds at most 2^31 bytes (64 here): a change that would
// take the text past that moves it into a large document first, whole, with
// the caret and the selection where they were. Its undo history before that
// change stays behind.
TEST_F(RealTextControl, ATextThatOutgrowsASmallDocumentMovesIntoALargeOne)
{
    const QString before = "début é€😀 " + QString(40, 'a'); // 56 bytes
    // The first text alone fits in 64 bytes; the two together take 85 and do not.
    const QString added = "ajouté " + QString(20, 'b');     // 28 bytes
    const struct {
        const char *name;
        std::function<void()> act;
        QString expected;
    } routes[] = {
        {"setSelText", [&] { control.setSelText(added); }, before.left(6) + added + before.mid(6)},
        {"setText", [&] { control.setText(before + added); }, before + added},
        {"paste",
         [&] {
             QGuiApplication::clipboard()->setText(added);
             scintilla()->paste();
         },
         before.left(6) + added + before.mid(6)},
        {"drop", [&] { dropAt(0, added); }, added + before},
    };
    for (const auto &route : routes) {
        SCOPED_TRACE(route.name);
        control.diagnostics().limitSmallDocuments(64);
        start(before, 0);
        // Leaves a step in the history ahead of the change that moves the text, so that the undos
        // further down can show it is gone.
        press({Qt::Key_X});
        // Six units are "début ", so text put in at the caret goes before "é€😀".
        start(before, 6);
        // The document must still be small here, or the routes would not be what moves the text
        // into a large one.
        ASSERT_FALSE(control.diagnostics().largeDocument());
        route.act();
        QApplication::processEvents();
        EXPECT_TRUE(control.diagnostics().largeDocument());
        EXPECT_EQ(control.text(), route.expected);
        expectEditsRebuildTheText();
        EXPECT_EQ(events.textsAtChange.size(), 1u);
        // Undo takes back the change, and nothing from before it.
        press({Qt::Key_Z, Qt::ControlModifier});
        EXPECT_EQ(control.text(), before);
        // With the old history still there, this second undo would reach the steps that start()
        // and the typed "x" made.
        press({Qt::Key_Z, Qt::ControlModifier});
        EXPECT_EQ(control.text(), before);
        expectEditsRebuildTheText();
        // A new small document for the next route.
        control.diagnostics().limitSmallDocuments(std::numeric_limits<int>::max());
        // A source that gives nothing at its first call loads an empty text, which takes the place
        // of the large document.
        control.loadUtf8([](QByteArray &) { return false; }, 0);
    }

    // A load told no size, or too small a one.
    control.diagnostics().limitSmallDocuments(64);
    const QByteArray loaded = (before + added).toUtf8();
    for (const std::int64_t hint : {std::int64_t(0), std::int64_t(10)}) {
        SCOPED_TRACE(hint);
        start("", 0);
        // 40 bytes, then 45: the first piece fits within 64 and the second goes past it, in the
        // middle of the load. Neither hint gives warning of that.
        const QByteArray pieces[] = {loaded.left(40), loaded.mid(40)};
        std::size_t given = 0;
        control.loadUtf8(
            [&](QByteArray &chunk) {
                if (given == std::size(pieces))
                    return false;
                chunk = pieces[given++];
                return true;
            },
            hint);
        EXPECT_TRUE(control.diagnostics().largeDocument());
        EXPECT_EQ(control.text(), before + added);
        EXPECT_EQ(control.length(), (before + added).size());
        events.clear();
    }
}

TEST_F(RealTextControl, KeyPressHandlerMayChangeOrSwallowTheCharacter)
{
    // The handler puts to in place of from; with 0 the character is not typed at all.
    struct Case {
        const char *name;
        QString text;
        std::int64_t caret;
        Key key;
        char16_t from;
        char16_t to;
        QString expected;
        size_t changes;
    };
    // A changed character acts as what it has become: 8 deletes like Backspace, and 13 types the
    // text's own line end, CR LF in the case given, rather than a bare CR.
    const Case cases[] = {
        {"letter changed", "", 0, {Qt::Key_A}, u'a', u'b', "b", 1},
        {"letter swallowed", "xy", 1, {Qt::Key_A}, u'a', 0, "xy", 0},
        {"Enter typed as a letter", "ab", 1, {Qt::Key_Return}, 13, u'x', "axb", 1},
        {"letter typed as Enter takes the text's line end", "a\r\nb", 0, {Qt::Key_A}, u'a', 13, "\r\na\r\nb", 1},
        {"Backspace swallowed", "abc", 3, {Qt::Key_Backspace}, 8, 0, "abc", 0},
        {"letter typed as Backspace", "abc", 3, {Qt::Key_A}, u'a', 8, "ab", 1},
        {"Tab swallowed", "abc", 1, {Qt::Key_Tab}, 9, 0, "abc", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(c.text, c.caret);
        events.onKey = [&](char16_t &code) {
            if (code == c.from)
                code = c.to;
        };
        press(c.key);
        // The handler refers to c of this turn of the loop, so it must be gone before the next
        // one.
        events.onKey = nullptr;
        EXPECT_EQ(control.text(), c.expected);
        EXPECT_EQ(events.textsAtChange.size(), c.changes);
        expectEditsRebuildTheText();
    }
}

TEST_F(RealTextControl, EnterTypesTheLineEndTheTextAlreadyUses)
{
    struct Case {
        const char *name;
        QString text;
        QString lineEnd;
    };
    // The first line end in the text decides, whatever kinds follow it; a text with none gets LF.
    const Case cases[] = {
        {"CR LF", "a\r\nb", "\r\n"},
        {"CR", "a\rb", "\r"},
        {"LF", "a\nb", "\n"},
        {"no line end", "ab", "\n"},
        {"empty", "", "\n"},
        {"the first of mixed ends: LF", "a\nb\r\nc", "\n"},
        {"the first of mixed ends: CR LF", "a\r\nb\nc\r", "\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The caret goes to the end. In the last case that is just after a lone CR, and the CR LF
        // typed there must follow it without merging.
        start(c.text, c.text.size());
        press({Qt::Key_Return});
        EXPECT_EQ(control.text(), c.text + c.lineEnd);
    }
}

TEST_F(RealTextControl, InputMethodCommitRaisesKeyPressPerUnitAndOneChange)
{
    start("ab", 1);
    QInputMethodEvent commit;
    // Three units for two characters: "é", then the two halves of the 😀, each raised by itself.
    commit.setCommitString("é😀");
    QApplication::sendEvent(editor(), &commit);
    EXPECT_EQ(events.keys, u"é\xD83D\xDE00");
    EXPECT_EQ(control.text(), "aé😀b");
    EXPECT_EQ(events.textsAtChange, (std::vector<QString>{"aé😀b"}));
    expectEditsRebuildTheText();

    // The same commit with "é" set to 0 by the handler: the rest still goes in, and as one change.
    start("ab", 1);
    events.onKey = [](char16_t &code) {
        if (code == u'é')
            code = 0;
    };
    QApplication::sendEvent(editor(), &commit);
    EXPECT_EQ(control.text(), "a😀b");
    EXPECT_EQ(events.textsAtChange.size(), 1u);
    expectEditsRebuildTheText();
}

TEST_F(RealTextControl, DroppedTextIsOneChange)
{
    start("ab", 0);
    QMimeData data;
    data.setText("glissé");
    // Two pixels into the first line, so the text goes in before "ab".
    const QPointF at(2, 2);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &drop);

    EXPECT_EQ(control.text(), "glisséab");
    EXPECT_EQ(events.textsAtChange, (std::vector<QString>{"glisséab"}));
    // Dropped text is not typed, so no key press is raised for it.
    EXPECT_TRUE(events.keys.empty());
    QApplication::processEvents();
    EXPECT_EQ(events.textsAtChange.size(), 1u);
    expectEditsRebuildTheText();
    EXPECT_EQ(events.replay.edits, 1);
}

// The menus' chords, and those of QScintilla's commands the text area
// does not keep (Ctrl+Shift+U is also the input method's).
TEST_F(RealTextControl, MenuShortcutsReachTheWindowAndLeaveTheTextAlone)
{
    const QKeySequence chords[] = {
        Qt::CTRL | Qt::Key_X,
        Qt::CTRL | Qt::Key_C,
        Qt::CTRL | Qt::Key_V,
        Qt::CTRL | Qt::Key_P,
        QKeySequence(Qt::Key_F3),
        Qt::CTRL | Qt::Key_L,
        Qt::CTRL | Qt::Key_D,
        Qt::CTRL | Qt::Key_T,
        Qt::CTRL | Qt::Key_U,
        Qt::CTRL | Qt::SHIFT | Qt::Key_U,
        Qt::CTRL | Qt::SHIFT | Qt::Key_L,
    };
    for (const QKeySequence &chord : chords) {
        SCOPED_TRACE(chord.toString().toStdString());
        QAction action(&window);
        action.setShortcut(chord);
        action.setShortcutContext(Qt::WindowShortcut);
        window.addAction(&action);
        int fired = 0;
        QObject::connect(&action, &QAction::triggered, [&] { ++fired; });

        // Capitals and a selection over the line end make an editor command on the same chord
        // visible: a cut, a paste or a change to lower case would alter the text.
        start("ABC\r\nDEF", 1, 5);
        // press() takes one key with its modifiers, and each chord here is a single combination,
        // so the first is the whole of it.
        const QKeyCombination k = chord[0];
        press({k.key(), k.keyboardModifiers()});
        EXPECT_EQ(fired, 1);
        EXPECT_EQ(control.text(), "ABC\r\nDEF");
        EXPECT_TRUE(events.textsAtChange.empty());
        window.removeAction(&action);
    }
}

TEST_F(RealTextControl, AccessibleInterfaceAnswersInUtf16FromTheControl)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(editor());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_TRUE(accessible->state().editable);
    QAccessibleTextInterface *text = accessible->textInterface();
    ASSERT_NE(text, nullptr);

    // Eight units: "a" at 0, the pair at 1 and 2, CR LF at 3 and 4, "b" at 5, CR at 6, "c" at 7.
    // The selection set below is the pair.
    const QString content = "a😀\r\nb\rc";
    start(content, 1, 2);
    // QScintilla's own interface counts code points: 7 here.
    EXPECT_EQ(text->characterCount(), 8);
    EXPECT_EQ(text->text(0, 8), content);
    EXPECT_EQ(text->text(3, 6), "\r\nb");
    EXPECT_EQ(text->selectionCount(), 1);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 3);
    // The cursor is reported at the end of the selection, not at its start.
    EXPECT_EQ(text->cursorPosition(), 3);

    struct Case {
        const char *name;
        std::function<QString(int *, int *)> ask;
        QString expected;
        int start, end;
    };
    // Ranges run from start up to but not including end. CR LF and a lone CR both end a line and
    // belong to the line they end, so the lines are 0 to 5, 5 to 7 and 7 to 8.
    const Case cases[] = {
        {"character: a surrogate pair whole",
         [&](int *s, int *e) { return text->textAtOffset(1, QAccessible::CharBoundary, s, e); }, "😀", 1, 3},
        {"line with its CR LF", [&](int *s, int *e) { return text->textAtOffset(2, QAccessible::LineBoundary, s, e); },
         "a😀\r\n", 0, 5},
        {"line ended by a lone CR",
         [&](int *s, int *e) { return text->textAtOffset(5, QAccessible::LineBoundary, s, e); }, "b\r", 5, 7},
        {"line after", [&](int *s, int *e) { return text->textAfterOffset(0, QAccessible::LineBoundary, s, e); }, "b\r",
         5, 7},
        {"line before", [&](int *s, int *e) { return text->textBeforeOffset(6, QAccessible::LineBoundary, s, e); },
         "a😀\r\n", 0, 5},
        {"last line", [&](int *s, int *e) { return text->textAtOffset(7, QAccessible::LineBoundary, s, e); }, "c", 7,
         8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // -1 is no valid offset, so a call that leaves them unset shows.
        int s = -1, e = -1;
        EXPECT_EQ(c.ask(&s, &e), c.expected);
        EXPECT_EQ(s, c.start);
        EXPECT_EQ(e, c.end);
    }

    // The other direction: a caret or selection set through accessibility must show in the
    // control, and no change of the text may be told for it.
    text->setCursorPosition(5);
    EXPECT_EQ(control.selStart(), 5);
    EXPECT_EQ(control.selLength(), 0);
    text->setSelection(0, 5, 7);
    EXPECT_EQ(control.selText(), "b\r");
    EXPECT_TRUE(events.textsAtChange.empty());
}

// One insertion or removal as accessibility hears it, comparable so that whole lists can be
// checked and printable so that a failure shows them.
struct SeenEdit {
    QAccessible::Event type;
    int position;
    QString text;
    bool operator==(const SeenEdit &) const = default;
    friend void PrintTo(const SeenEdit &e, std::ostream *os)
    {
        *os << (e.type == QAccessible::TextInserted ? "insert at " : "remove at ") << e.position << ' ';
        PrintTo(e.text, os);
    }
};

TEST_F(RealTextControl, AccessibilityHearsEachEditAtItsUtf16Position)
{
    std::vector<SeenEdit> seen;
    // Only insertions and removals are kept; other kinds of event, such as caret moves, would
    // upset the comparison with the expected list.
    control.diagnostics().setAccessibilityTap([&](QAccessibleEvent &event) {
        if (event.type() == QAccessible::TextInserted) {
            auto &e = static_cast<QAccessibleTextInsertEvent &>(event);
            seen.push_back({event.type(), e.changePosition(), e.textInserted()});
        } else if (event.type() == QAccessible::TextRemoved) {
            auto &e = static_cast<QAccessibleTextRemoveEvent &>(event);
            seen.push_back({event.type(), e.changePosition(), e.textRemoved()});
        }
    });
    start("😀\r\n", 4);
    seen.clear();

    press({Qt::Key_X});
    press({Qt::Key_Backspace});
    control.setSelStart(0);
    control.setSelLength(2);
    control.setSelText("é");
    control.setText("é\r\nfin");
    // The tap refers to seen, a local of this test, and the control lives on into TearDown, so it
    // must be taken off here.
    control.diagnostics().setAccessibilityTap(nullptr);

    // The replacement is told as a removal and an insertion at 0. Of the last setText only "fin"
    // at 3 is told, since "é" and CR LF were there already.
    const std::vector<SeenEdit> expected = {
        {QAccessible::TextInserted, 4, "x"}, {QAccessible::TextRemoved, 4, "x"},    {QAccessible::TextRemoved, 0, "😀"},
        {QAccessible::TextInserted, 0, "é"}, {QAccessible::TextInserted, 3, "fin"},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(RealTextControl, LooksAreAppliedToScintilla)
{
    control.setBackColor(0x00123456);
    control.setFontName("Police Inexistante");
    // A name no installed font is likely to have: Scintilla must still hold the name asked for,
    // not that of a substitute.
    control.setFontSize(12.25);
    control.setFontBold(false);
    control.setFontItalic(true);
    QsciScintilla *s = scintilla();
    // Style 0 is the one plain text is drawn in, and STYLE_DEFAULT the one the others are reset
    // from, so both must have the look.
    for (const int style : {0, int(Sci::STYLE_DEFAULT)}) {
        SCOPED_TRACE(style);
        EXPECT_EQ(s->SendScintilla(Sci::SCI_STYLEGETBACK, style), 0x123456);
        // Scintilla gives this size in hundredths of a point: 12.25 is 1225.
        EXPECT_EQ(s->SendScintilla(Sci::SCI_STYLEGETSIZEFRACTIONAL, style), 1225);
        EXPECT_EQ(s->SendScintilla(Sci::SCI_STYLEGETBOLD, style), 0);
        EXPECT_EQ(s->SendScintilla(Sci::SCI_STYLEGETITALIC, style), 1);
        char name[64] = {};
        s->SendScintilla(Sci::SCI_STYLEGETFONT, style, name);
        EXPECT_STREQ(name, "Police Inexistante");
    }
    // Scintilla starts with five margins, and one left with a width would show as a strip beside
    // the text.
    for (int margin = 0; margin <= 4; ++margin)
        EXPECT_EQ(s->SendScintilla(Sci::SCI_GETMARGINWIDTHN, margin), 0) << margin;
    EXPECT_EQ(s->SendScintilla(Sci::SCI_GETWRAPMODE), Sci::SC_WRAP_NONE);
    EXPECT_EQ(s->SendScintilla(Sci::SCI_GETSCROLLWIDTHTRACKING), 1);
    EXPECT_EQ(s->SendScintilla(Sci::SCI_GETVIEWEOL), 0);
    EXPECT_EQ(s->SendScintilla(Sci::SCI_GETVIEWWS), Sci::SCWS_INVISIBLE);
}

TEST_F(RealTextControl, ContextMenuDoesNotOpen)
{
    start("abc", 1);
    const QPoint at(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport()->mapToGlobal(at));
    QApplication::sendEvent(viewport(), &event);
    // Lets a menu that was only queued open first, so that finding none means something.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// Lines of more than 4 KiB are shown in short rows: what goes in by any
// way comes back by every way unchanged, and the document never holds a row
// longer than that.
class LongLines : public RealTextControl {
protected:
    // Words, accents, a pair, U+0085 (which is no line end) and no line end.
    static QString longLine(qsizetype units)
    {
        static const char16_t *const pieces[] = {u"mot ", u"été", u"😀", u"\u0085", u"abcdefghijklmnop", u"€,"};
        QString line;
        // 5 and 6 have no common factor, so the index goes through all the pieces: 0, 5, 4, 3, 2,
        // 1. Whole pieces are added, so the line may be up to 15 units longer than asked, and a
        // pair is never cut.
        for (std::size_t k = 0; line.size() < units; ++k)
            line += QString::fromUtf16(pieces[(k * 5) % std::size(pieces)]);
        return line;
    }

    // Lines as Scintilla counts them: a long line counts once for each of its rows.
    long documentLines() const { return scintilla()->SendScintilla(Sci::SCI_GETLINECOUNT); }
    // In bytes and without the line end or break, which is what the limit of 4096 applies to.
    long longestRow() const
    {
        long longest = 0;
        for (long line = 0; line < documentLines(); ++line)
            longest = std::max(longest, scintilla()->SendScintilla(Sci::SCI_GETLINEENDPOSITION, line) -
                                            scintilla()->SendScintilla(Sci::SCI_POSITIONFROMLINE, line));
        return longest;
    }
    // Goes through readText rather than text(), so that both ways out are checked.
    QString readBack() const
    {
        QString read;
        control.readText(0, control.length(), [&](QStringView piece) { read += piece; });
        return read;
    }
    QByteArray readBackUtf8() const
    {
        QByteArray read;
        control.readUtf8(0, control.length(), [&](QByteArrayView piece) { read += piece; });
        return read;
    }
    // Presses Ctrl+Z (or Ctrl+Y) until the text is `wanted`: every press
    // changes the text.
    void stepHistoryTo(Qt::Key key, const QString &wanted)
    {
        // A press that changes nothing ends the search at once, and the bound of 50 ends it where
        // the history keeps moving but never reaches the text.
        for (int press = 0; press < 50 && control.text() != wanted; ++press) {
            const QString before = control.text();
            QTest::keyClick(editor(), key, Qt::ControlModifier);
            ASSERT_NE(control.text(), before) << "press " << press << " did nothing";
        }
        // Compared as a truth value, so that a failure prints two lengths and not thousands of
        // units.
        EXPECT_TRUE(control.text() == wanted) << control.text().size() << " units for " << wanted.size();
    }
};

TEST_F(LongLines, EveryWayInTakesThemAndEveryWayOutGivesTheTextBack)
{
    const QString head = "début\r\n";
    const QString tail = "fin\r\nsuite";
    // cut tells whether the text is long enough to be laid out in rows.
    const struct {
        const char *name;
        QString text;
        bool cut;
    } inserts[] = {
        {"a long line", longLine(7000), true},
        {"a U+0085 in a short line", QStringLiteral("a\u0085b\u0085"), false},
    };
    // Head: the text goes in at the caret after head, which leaves edits and undo steps to check.
    // Whole: the route gives the control an entire new text.
    enum class After { Head, Whole };
    const struct {
        const char *name;
        std::function<void(const QString &)> put;
        After where;
    } routes[] = {
        {"loadUtf8",
         [&](const QString &s) {
             const QByteArray all = (head + s + tail).toUtf8();
             qsizetype at = 0;
             control.loadUtf8(
                 [&](QByteArray &chunk) {
                     if (at >= all.size())
                         return false;
                     // 1000 bytes at a time, so chunks and rows end at different places, and a
                     // chunk may end inside a character.
                     chunk = all.mid(at, 1000);
                     at += chunk.size();
                     return true;
                 },
                 all.size());
         },
         After::Whole},
        {"setText", [&](const QString &s) { control.setText(head + s + tail); }, After::Whole},
        {"setSelText", [&](const QString &s) { control.setSelText(s); }, After::Head},
        {"typed",
         [&](const QString &s) {
             // No key types U+0085: its handler makes one of '#'.
             events.onKey = [&](char16_t &code) {
                 // '#' stands in neither of the texts typed, so turning each one into U+0085
                 // changes nothing else.
                 if (code == u'#')
                     code = 0x85;
             };
             QTest::keyClicks(editor(), QString(s).replace(QChar(0x85), u'#'));
             events.onKey = nullptr;
         },
         After::Head},
        {"input method",
         [&](const QString &s) {
             QInputMethodEvent commit;
             commit.setCommitString(s);
             QApplication::sendEvent(editor(), &commit);
         },
         After::Head},
        {"paste",
         [&](const QString &s) {
             QGuiApplication::clipboard()->setText(s);
             scintilla()->paste();
         },
         After::Head},
        {"drop", [&](const QString &s) { dropAt(scintilla()->SendScintilla(Sci::SCI_GETCURRENTPOS), s); }, After::Head},
    };
    for (const auto &insert : inserts) {
        for (const auto &route : routes) {
            // The test types ASCII keys; each U+0085 is an undo step.
            const bool typed = std::string(route.name) == "typed";
            QString s = insert.text;
            if (typed && insert.cut) {
                // 25 ASCII characters 180 times make 4500, so the line passes 4096 bytes while it
                // is being typed.
                s = QStringLiteral("mot ete abcdefghijklmnop ").repeated(180);
                s[2000] = QChar(0x85);
                s[4000] = QChar(0x85);
            }
            SCOPED_TRACE(testing::Message() << insert.name << " by " << route.name);
            // The caret goes after head's line end, so what is put in shares its line with "fin",
            // and the rows must leave that word in place.
            start(head + tail, head.size());
            const long linesBefore = documentLines();
            route.put(s);
            QApplication::processEvents();
            const QString expected = head + s + tail;
            ASSERT_TRUE(control.text() == expected) << control.text().size() << " units for " << expected.size();
            EXPECT_EQ(control.length(), expected.size());
            EXPECT_EQ(readBack(), expected);
            EXPECT_EQ(readBackUtf8(), expected.toUtf8());
            // The limit holds for each route. Typing may let a row grow up to it, while rows fresh
            // from a cut are far shorter, at most 128 bytes.
            EXPECT_LE(longestRow(), 4096);
            // Typing cuts a row once it passes 4096 bytes, the rest at once.
            if (insert.cut)
                EXPECT_GT(documentLines(), linesBefore + (typed ? 20 : 40)) << "rows of at most 128 bytes";
            else
                EXPECT_EQ(documentLines(), linesBefore) << "U+0085 is no line end";
            if (route.where == After::Whole) {
                // The checks below follow edits put in at the caret, so a text given whole skips
                // them. The replay starts afresh from the text as it stands, which TearDown
                // compares it with.
                events.clear();
                continue;
            }
            expectEditsRebuildTheText();
            // Selection, copy and undo over the rows.
            const qsizetype from = head.size() + (insert.cut ? 100 : 1);
            // In the short text the end falls two units into tail: 7 + 4 + 2 = 13.
            const qsizetype to = std::min<qsizetype>(head.size() + s.size() + 2, from + 300);
            control.setSelStart(from);
            control.setSelLength(to - from);
            EXPECT_EQ(control.selLength(), to - from);
            EXPECT_EQ(control.selText(), expected.mid(from, to - from));
            // Emptied first, since the paste route has left text there; what is read next can then
            // only come from copy().
            QGuiApplication::clipboard()->clear();
            scintilla()->copy();
            EXPECT_EQ(QGuiApplication::clipboard()->text(), expected.mid(from, to - from));
            stepHistoryTo(Qt::Key_Z, head + tail);
            stepHistoryTo(Qt::Key_Y, expected);
            EXPECT_LE(longestRow(), 4096);
            expectEditsRebuildTheText();
        }
    }
}

TEST_F(LongLines, KeysAtABreakDeleteOrPassACharacter)
{
    const QString text = QString("mot ").repeated(2000);
    start(text, 0);
    // 8000 ASCII bytes in rows of at most 128 make at least 63 rows.
    ASSERT_GT(documentLines(), 50);
    const long rowStart = scintilla()->SendScintilla(Sci::SCI_POSITIONFROMLINE, 3);
    // Scintilla's position counts the two bytes of each break and the control's does not. With
    // three full rows of 128 bytes, row 3 would start at 390 and the unit would be 384.
    const std::int64_t unit = rowStart - 3 * 2; // ASCII, three breaks before
    // Two Scintilla positions for one place in the text: after the break and before it.
    enum class At { RowStart, RowEnd };
    // The keys must act as if the break were not there: Backspace at a row's start takes the last
    // character of the row before, and not the break. With Ctrl, four units go, "mot" and its
    // space, as the break falls between two words.
    const struct {
        const char *name;
        Key key;
        At at;
        QString expected;
        std::int64_t caret;
    } cases[] = {
        {"Backspace", {Qt::Key_Backspace}, At::RowStart, QString(text).remove(unit - 1, 1), unit - 1},
        {"Delete", {Qt::Key_Delete}, At::RowEnd, QString(text).remove(unit, 1), unit},
        {"letter", {Qt::Key_X}, At::RowStart, QString(text).insert(unit, 'x'), unit + 1},
        {"Left", {Qt::Key_Left}, At::RowStart, text, unit - 1},
        {"Right", {Qt::Key_Right}, At::RowEnd, text, unit + 1},
        {"Ctrl+Backspace",
         {Qt::Key_Backspace, Qt::ControlModifier},
         At::RowStart,
         QString(text).remove(unit - 4, 4),
         unit - 4},
        {"Ctrl+Delete", {Qt::Key_Delete, Qt::ControlModifier}, At::RowEnd, QString(text).remove(unit, 4), unit},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start(text, 0);
        // The break is two bytes, so rowStart - 2 is the end of the row before.
        const long at = c.at == At::RowStart ? rowStart : rowStart - 2;
        scintilla()->SendScintilla(Sci::SCI_GOTOPOS, at);
        // Both sides of the break must read as the same unit before the key is pressed, or the
        // expected results would not apply.
        ASSERT_EQ(control.selStart(), unit);
        press(c.key);
        EXPECT_EQ(control.text(), c.expected);
        EXPECT_EQ(control.selStart(), c.caret);
        EXPECT_EQ(control.selLength(), 0);
        expectEditsRebuildTheText();
    }
    // Home and End go to the ends of the row.
    start(text, 0);
    scintilla()->SendScintilla(Sci::SCI_GOTOPOS, rowStart + 10);
    press({Qt::Key_End});
    EXPECT_EQ(scintilla()->SendScintilla(Sci::SCI_GETCURRENTPOS),
              scintilla()->SendScintilla(Sci::SCI_GETLINEENDPOSITION, 3));
    press({Qt::Key_Home});
    EXPECT_EQ(scintilla()->SendScintilla(Sci::SCI_GETCURRENTPOS), rowStart);
}

TEST_F(LongLines, AnEditThatMakesALineLongCutsItInTheSameUndoStep)
{
    // No line is over 4096 bytes at the start, and the edit takes one past that: 4090 + 10 = 4100,
    // or 3000 + 3000 = 6000.
    const struct {
        const char *name;
        QString text;
        std::int64_t caret;
        std::function<void()> edit;
        QString expected;
    } cases[] = {
        {"typing past 4096 bytes", QString(4090, 'a'), 4090,
         [&] { QTest::keyClicks(editor(), QStringLiteral("bcdefghijk")); }, QString(4090, 'a') + "bcdefghijk"},
        {"Delete joining two lines", QString(3000, 'x') + "\n" + QString(3000, 'y'), 3000,
         [&] { press({Qt::Key_Delete}); }, QString(3000, 'x') + QString(3000, 'y')},
        {"Backspace joining two lines", QString(3000, 'x') + "\r\n" + QString(3000, 'y'), 3002,
         [&] { press({Qt::Key_Backspace}); }, QString(3000, 'x') + QString(3000, 'y')},
        {"setSelText over a line end", QString(3000, 'x') + "\n" + QString(3000, 'y'), 3000,
         [&] {
             // Selects the line feed alone, so the "-" takes its place and joins the two lines
             // into one of 6001 bytes.
             control.setSelLength(1);
             control.setSelText("-");
         },
         QString(3000, 'x') + "-" + QString(3000, 'y')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start(c.text, c.caret);
        const long lines = documentLines();
        c.edit();
        EXPECT_EQ(control.text(), c.expected);
        EXPECT_LE(longestRow(), 4096);
        // Even 4100 bytes need more than 30 rows of at most 128, so a line merely split in two
        // would not pass.
        EXPECT_GT(documentLines(), lines + 10);
        expectEditsRebuildTheText();
        // stepHistoryTo fails on a press that leaves the text as it was, so an undo step that took
        // out nothing but the breaks would be caught here.
        stepHistoryTo(Qt::Key_Z, c.text);
        stepHistoryTo(Qt::Key_Y, c.expected);
        EXPECT_LE(longestRow(), 4096);
        expectEditsRebuildTheText();
    }
}

// Typing in a row lets it grow where a fresh cut would cut it: giving the
// same text back still changes nothing.
TEST_F(LongLines, GivingTheSameTextBackChangesNothing)
{
    const QString line = longLine(20000);
    start(line, 0);
    // 26 letters go into one row in the middle of the line, which makes it longer than when it was
    // cut.
    control.setSelStart(10000);
    QTest::keyClicks(editor(), QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    const QString typed = control.text();
    events.clear();
    control.setText(typed);
    EXPECT_TRUE(events.textsAtChange.empty());
    EXPECT_EQ(events.replay.edits, 0);
    EXPECT_TRUE(control.text() == typed);
    // A text that does differ is still one change, so the silence above comes from the texts being
    // equal.
    control.setText(line);
    EXPECT_EQ(events.textsAtChange.size(), 1u);
    EXPECT_TRUE(control.text() == line);
}

TEST_F(LongLines, EnterTypesTheFirstLineEndOfTheTextNotARowEnd)
{
    const QString line = longLine(9000);
    // Row breaks stand ahead of the CR LF in the document, and a lone LF comes after it; neither
    // may be taken for the text's first line end.
    start(line + "\r\nb\nc", 100);
    press({Qt::Key_Return});
    QString expected = line + "\r\nb\nc";
    expected.insert(100, "\r\n");
    EXPECT_TRUE(control.text() == expected);

    // The first line end followed through edits before and after it.
    const std::int64_t n = line.size();
    // The caret at n stands just before the LF, where the CR of the second step goes in and makes
    // a CR LF with it.
    start(line + "\nb\r\nc", n);
    // Each step works on the text left by the one before. The first line end is the LF, then the
    // CR LF made with it, then the CR LF after "b", and last the CR at the start.
    const struct {
        const char *name;
        std::function<void()> edit;
        QString typed;
    } steps[] = {
        {"LF first", [] {}, "\n"},
        {"CR put before it", [&] { control.setSelText("\r"); }, "\r\n"},
        {"both taken out",
         [&] {
             control.setSelStart(n);
             control.setSelLength(2);
             control.setSelText("");
         },
         "\r\n"},
        {"a CR put at the start",
         [&] {
             control.setSelStart(0);
             control.setSelText("\r");
         },
         "\r"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.edit();
        const QString before = control.text();
        const std::int64_t caret = control.selStart();
        press({Qt::Key_Return});
        EXPECT_TRUE(control.text() == QString(before).insert(caret, step.typed)) << "caret " << caret;
        // Takes the line end just typed back whole, so that the next step starts from the text its
        // own edits made.
        press({Qt::Key_Backspace});
        ASSERT_TRUE(control.text() == before);
    }
}

TEST(QtClipboardTest, HoldsPlainTextOnly)
{
    QtClipboard clipboard;
    const QString text = "é\r\n😀\tx";
    clipboard.setText(text);
    EXPECT_EQ(clipboard.getText(), text);

    // It offers HTML and no plain text, so the answer must be empty rather than the words inside
    // the markup. The clipboard takes it over, which is why it is not deleted here.
    auto *html = new QMimeData;
    html->setHtml("<b>gras</b>");
    QGuiApplication::clipboard()->setMimeData(html);
    EXPECT_EQ(clipboard.getText(), "");
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(clipboard.getText(), "");
}

} // namespace
} // namespace vell
