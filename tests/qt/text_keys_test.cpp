// The keys of the real text area: only those of a plain text area, each
// doing across the rows of a long line what it does on the text without
// them, and stepping over characters as a reader sees them. What the input
// method and a screen reader are told of the rows.

#include "textarea/core/TextKeys.h"
#include "textarea/qt/QtTextControl.h"

#include "EditReplay.h"
#include "ValuePrinters.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell {
namespace {

using Sci = QsciScintillaBase;

// The events the fixture listens with. The base class supplies what the tests read: the texts seen
// at each change, and a replay that rebuilds the text from the reported edits. Two handlers are
// emptied here, and clear() sets a new starting point for both records.
class Recorder : public FollowedEvents {
public:
    using FollowedEvents::FollowedEvents;
    // The character comes by reference and the empty body hands it back as it was. The cases that
    // type X or Y count on that, as they expect a plain x or y in the text.
    void textKeyPress(char16_t &) override {}
    void textDragDrop(int, double, double) override {}
    void clear()
    {
        // Both records must restart together. The replay takes the control's present text as its
        // base, so clear() belongs after the text is loaded; called before, the replay would start
        // from the old text and its copy would no longer match.
        textsAtChange.clear();
        replay.start(control_.text());
    }
};

using Keys = std::vector<QKeyCombination>;

// Joins the keys with spaces for SCOPED_TRACE, so that a failure in a table of cases says which
// key sequence it came from.
std::string named(const Keys &keys)
{
    std::string name;
    for (const QKeyCombination k : keys)
        name += (name.empty() ? "" : " ") + QKeySequence(k).toString().toStdString();
    return name;
}

// What the keys left: the text, the selection and the clipboard.
struct Outcome {
    QString text;
    std::int64_t selStart = 0;
    std::int64_t selLength = 0;
    QString clipboard;
};

// One real control in a shown window, with a Recorder attached. A test usually calls start(), then
// press(), then compares outcome() or the control's own getters. TearDown checks the recorded
// edits once more, so each test also proves that its last changes were reported properly.
class TextKeys : public ::testing::Test {
protected:
    TextKeys() : control(&window), events(control)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(control.widget());
        window.resize(480, 320);
        // The control is given the address of a member, so the Recorder has to stay in place while
        // events can still arrive.
        control.setEvents(&events);
    }

    void SetUp() override
    {
        // The order matters: a widget has keyboard focus only while its window is active, so the
        // window is shown, activated and waited for before focus() is called. A fatal failure here
        // keeps gtest from running the test body.
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        focus();
    }

    void TearDown() override
    {
        // Delivers what is still queued before the counters are read, so that a late change is
        // counted in this test. Both counters must stay at zero whatever keys were pressed.
        QApplication::processEvents();
        EXPECT_EQ(control.diagnostics().missedChangeRecounts(), 0);
        EXPECT_EQ(control.diagnostics().guessedChanges(), 0);
        expectEditsRebuildTheText();
    }

    void focus()
    {
        control.setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return control.widget()->hasFocus(); }));
    }

    void expectEditsRebuildTheText()
    {
        // Applying the reported edits to the starting text must give the control's text exactly.
        // Right text on screen is not enough: a wrong place or length in one report makes the copy
        // differ. The == inside EXPECT_TRUE also keeps a failure from printing thousands of
        // characters.
        EXPECT_TRUE(events.replay.copy == control.text());
        EXPECT_EQ(events.replay.unexplainedChanges, 0);
        EXPECT_EQ(events.replay.faults, std::vector<std::string>());
    }

    // An unchecked cast: it holds only as long as the control's widget is a QsciScintilla.
    QsciScintilla *scintilla() const { return static_cast<QsciScintilla *>(control.widget()); }
    long send(unsigned int message, unsigned long w = 0, long l = 0) const
    {
        return scintilla()->SendScintilla(message, w, l);
    }

    void start(const QString &text, std::int64_t caret, std::int64_t selected = 0)
    {
        // Text first, then the caret, then the length, since the selection is counted in the new
        // text. Events are run before clear() so that notifications of the loading itself do not
        // count as changes made by the keys pressed next.
        control.setText(text);
        control.setSelStart(caret);
        control.setSelLength(selected);
        QApplication::processEvents();
        events.clear();
    }

    void press(const Keys &keys)
    {
        // The keys go one by one to the same widget, so state carries over between them: Insert
        // switches overtyping for the keys after it, and Ctrl+Z undoes what an earlier key did.
        for (const QKeyCombination k : keys)
            QTest::keyClick(control.widget(), k.key(), k.keyboardModifiers());
        QApplication::processEvents();
    }

    Outcome outcome() const
    {
        return {control.text(), control.selStart(), control.selLength(), QGuiApplication::clipboard()->text()};
    }

    // The caret on a byte of the document; its place in the text.
    std::int64_t caretOnByte(long byte)
    {
        // This moves the real caret and drops the selection, even when a caller only wants to
        // convert a byte into a place in the text. Bytes and places differ: é is two bytes and one
        // unit, and a break between rows has bytes but no place in the text.
        send(Sci::SCI_GOTOPOS, byte);
        return control.selStart();
    }

    // Scintilla's own lines are the rows here, numbered from 0. A long line of the text takes many
    // of them, so these numbers are not line numbers of the text.
    long rowStart(long row) const { return send(Sci::SCI_POSITIONFROMLINE, row); }
    long rows() const { return send(Sci::SCI_GETLINECOUNT); }

    // Members are built in this order and destroyed in reverse. The control takes the window as
    // its parent and the Recorder takes the control, so neither can be moved above what it needs.
    QWidget window;
    QtTextControl control;
    Recorder events;
};

// Every key the table keeps does what a plain text area's does.
TEST_F(TextKeys, EachKeptKeyWorks)
{
    // The places used below: the first line is 0 to 13, "quatre cinq" 15 to 26, "six" 28 to 31,
    // each \r\n counting as two. Down from 4 keeps column 4 and so gives 15 + 4 = 19.
    const QString text = "un deux trois\r\nquatre cinq\r\nsix";
    const auto S = Qt::ShiftModifier;
    const auto C = Qt::ControlModifier;
    const auto A = Qt::AltModifier;
    // A row gives the keys, the caret and selection before, then the text, selection and clipboard
    // expected after. The clipboard falls back to "avant", so a row without one also checks that
    // the key left the clipboard alone. Shift+Insert at 4 pastes those five letters and ends at 9.
    const struct {
        Keys keys;
        std::int64_t caret, selected;
        QString text;
        std::int64_t selStart, selLength;
        QString clipboard = "avant";
    } cases[] = {
        {{Qt::Key_Down}, 4, 0, text, 19, 0},
        {{S | Qt::Key_Down}, 4, 0, text, 4, 15},
        {{Qt::Key_Up}, 19, 0, text, 4, 0},
        {{S | Qt::Key_Up}, 19, 0, text, 4, 15},
        {{Qt::Key_Left}, 4, 0, text, 3, 0},
        {{S | Qt::Key_Left}, 4, 0, text, 3, 1},
        {{Qt::Key_Right}, 4, 0, text, 5, 0},
        {{S | Qt::Key_Right}, 4, 0, text, 4, 1},
        {{Qt::Key_Left}, 4, 3, text, 4, 0},
        {{Qt::Key_Right}, 4, 3, text, 7, 0},
        {{C | Qt::Key_Left}, 4, 0, text, 3, 0},
        {{C | S | Qt::Key_Left}, 4, 0, text, 3, 1},
        {{C | Qt::Key_Right}, 4, 0, text, 8, 0},
        {{C | S | Qt::Key_Right}, 4, 0, text, 4, 4},
        {{Qt::Key_Home}, 19, 0, text, 15, 0},
        {{S | Qt::Key_Home}, 19, 0, text, 15, 4},
        {{Qt::Key_End}, 19, 0, text, 26, 0},
        {{S | Qt::Key_End}, 19, 0, text, 19, 7},
        {{C | Qt::Key_Home}, 19, 0, text, 0, 0},
        {{C | S | Qt::Key_Home}, 19, 0, text, 0, 19},
        {{C | Qt::Key_End}, 19, 0, text, 31, 0},
        {{C | S | Qt::Key_End}, 19, 0, text, 19, 12},
        {{Qt::Key_PageUp}, 19, 0, text, 4, 0},
        {{S | Qt::Key_PageUp}, 19, 0, text, 4, 15},
        {{Qt::Key_PageDown}, 4, 0, text, 31, 0},
        {{S | Qt::Key_PageDown}, 4, 0, text, 4, 27},
        {{C | Qt::Key_A}, 4, 0, text, 0, 31},
        {{Qt::Key_Delete}, 4, 0, "un dux trois\r\nquatre cinq\r\nsix", 4, 0},
        {{Qt::Key_Backspace}, 4, 0, "un eux trois\r\nquatre cinq\r\nsix", 3, 0},
        {{S | Qt::Key_Backspace}, 4, 0, "un eux trois\r\nquatre cinq\r\nsix", 3, 0},
        {{C | Qt::Key_Backspace}, 4, 0, "un eux trois\r\nquatre cinq\r\nsix", 3, 0},
        {{C | Qt::Key_Delete}, 4, 0, "un dtrois\r\nquatre cinq\r\nsix", 4, 0},
        {{Qt::Key_X, C | Qt::Key_Z}, 4, 0, text, 4, 0},
        {{Qt::Key_X, A | Qt::Key_Backspace}, 4, 0, text, 4, 0},
        {{Qt::Key_X, C | Qt::Key_Z, C | Qt::Key_Y}, 4, 0, "un dxeux trois\r\nquatre cinq\r\nsix", 5, 0},
        {{S | Qt::Key_Delete}, 3, 4, "un  trois\r\nquatre cinq\r\nsix", 3, 0, "deux"},
        {{C | Qt::Key_Insert}, 3, 4, text, 3, 4, "deux"},
        {{S | Qt::Key_Insert}, 4, 0, "un davanteux trois\r\nquatre cinq\r\nsix", 9, 0},
        {{Qt::Key_Insert, Qt::Key_X, Qt::Key_Insert, Qt::Key_Y}, 4, 0, "un dxyux trois\r\nquatre cinq\r\nsix", 6, 0},
        {{Qt::Key_Return}, 4, 0, "un d\r\neux trois\r\nquatre cinq\r\nsix", 6, 0},
        {{S | Qt::Key_Return}, 4, 0, "un d\r\neux trois\r\nquatre cinq\r\nsix", 6, 0},
        {{Qt::Key_Tab}, 4, 0, "un d\teux trois\r\nquatre cinq\r\nsix", 5, 0},
        // Home goes to the start of the line, spaces or not.
        {{Qt::Key_Home, Qt::Key_Tab, Qt::Key_Right, Qt::Key_Home}, 4, 0, "\tun deux trois\r\nquatre cinq\r\nsix", 0, 0},
        // Undo puts the caret after the text it gives back.
        {{Qt::Key_Delete, C | Qt::Key_Z}, 4, 0, text, 5, 0},
        {{Qt::Key_Backspace, C | Qt::Key_Z}, 4, 0, text, 4, 0},
    };
    // Commands rather than keys are collected, so two keys bound to one command need only one case
    // between them.
    std::vector<detail::TextKey> tried;
    for (const auto &c : cases) {
        SCOPED_TRACE(named(c.keys));
        // Set again for each case, because the cut and copy cases put "deux" there and a later
        // paste would insert it.
        QGuiApplication::clipboard()->setText("avant");
        start(text, c.caret, c.selected);
        press(c.keys);
        const Outcome after = outcome();
        EXPECT_TRUE(after.text == c.text) << after.text.toStdString();
        EXPECT_EQ(after.selStart, c.selStart);
        EXPECT_EQ(after.selLength, c.selLength);
        EXPECT_EQ(after.clipboard, c.clipboard);
        expectEditsRebuildTheText();
        // Keys that only type, such as X, have no binding and add nothing to the list.
        for (const QKeyCombination k : c.keys)
            if (const detail::TextKeyBinding *b = detail::textKeyFor(k))
                tried.push_back(b->command);
    }
    // A command added to the table without a case above fails here, which keeps the cases complete
    // as the table grows.
    for (const detail::TextKeyBinding &b : detail::textKeys())
        EXPECT_NE(std::find(tried.begin(), tried.end(), b.command), tried.end())
            << "no case for " << QKeySequence(b.key).toString().toStdString();
}

// Each key QScintilla binds and the table does not keep leaves the text as
// it was: no line deleted, no case changed, nothing duplicated or moved.
TEST_F(TextKeys, EveryOtherKeyOfQScintillaLeavesTheTextAlone)
{
    // An untouched QScintilla supplies its default bindings, so the list of keys to try comes from
    // the library rather than from a copy kept here. A command may have two keys, and 0 means it
    // has none in that slot.
    QsciScintilla plain;
    std::vector<int> others;
    for (QsciCommand *command : plain.standardCommands()->commands())
        for (const int key : {command->key(), command->alternateKey()})
            if (key != 0 && !detail::textKeyFor(QKeyCombination::fromCombined(key)))
                others.push_back(key);
    // Guards against an empty or short list, with which the loop below would pass without having
    // tried much.
    ASSERT_GT(others.size(), 30u);
    const QString text = "un deux\r\ntrois quatre\r\ncinq";
    for (const int key : others) {
        const QKeyCombination k = QKeyCombination::fromCombined(key);
        SCOPED_TRACE(named({k}));
        // Selects "roi" in the second line, so that commands working on a selection, on a line or
        // on the lines around it all have something they could change.
        start(text, 10, 3);
        press({k});
        EXPECT_TRUE(control.text() == text) << control.text().toStdString();
        // Stricter than comparing the texts: a key that changed the text and put it back would
        // still be caught.
        EXPECT_TRUE(events.textsAtChange.empty());
        // The next key needs the focus in the control, even if this one moved it elsewhere.
        focus();
    }
}

// A long line of words and one of letters only, shown in rows.
QString words()
{
    // 9600 units but 12000 bytes, as each é takes two bytes. A test that mixed up bytes and places
    // would soon be off.
    return QStringLiteral("mot été ").repeated(1200);
}

// Words of 200 letters: cut inside.
QString letters()
{
    // 45 words of 201 units with their space, 9045 units in all. A word is longer than a row, so
    // some rows have to start inside one.
    return (QStringLiteral("abcdéfghij").repeated(20) + ' ').repeated(45);
}

// Each key that stays bound does across a break, on either side of it, what
// it does on the same text without breaks: the text, the selection and the
// clipboard the same.
TEST_F(TextKeys, AcrossABreakEachKeyDoesWhatItDoesOnTheTextWithoutIt)
{
    const auto S = Qt::ShiftModifier;
    const auto C = Qt::ControlModifier;
    const auto A = Qt::AltModifier;
    const Keys elevenRight(11, S | Qt::Key_Right);
    const Keys elevenLeft(11, S | Qt::Key_Left);
    // Places are relative to the cut. Eleven Shift+Right from -5 select from 5 before the cut to 6
    // after it, and a selection of 6 from -3 lies half on each side.
    const struct {
        Keys keys;
        // Where the keys start, from the cut; what is selected first.
        std::int64_t from = 0, selected = 0;
    } cases[] = {
        {{Qt::Key_Right}},
        {{Qt::Key_Left}},
        {{Qt::Key_Right, Qt::Key_Left}},
        {{S | Qt::Key_Right}},
        {{S | Qt::Key_Left}},
        {elevenRight, -5},
        {elevenLeft, 5},
        {{Qt::Key_Right}, -3, 6},
        {{Qt::Key_Left}, -3, 6},
        {{C | Qt::Key_Right}},
        {{C | Qt::Key_Left}},
        {{C | S | Qt::Key_Right}},
        {{C | S | Qt::Key_Left}},
        {{C | S | Qt::Key_Right, C | S | Qt::Key_Right}, -2},
        {{C | S | Qt::Key_Left, C | S | Qt::Key_Left}, 2},
        {{C | Qt::Key_Delete}, -2},
        {{C | Qt::Key_Backspace}, 2},
        {{Qt::Key_Delete}},
        {{Qt::Key_Backspace}},
        {{S | Qt::Key_Backspace}},
        {{Qt::Key_Delete, Qt::Key_Delete, Qt::Key_Backspace}},
        {{C | Qt::Key_Delete}},
        {{C | Qt::Key_Backspace}},
        {{Qt::Key_X}},
        {{Qt::Key_Return}},
        {{Qt::Key_Tab}},
        {{Qt::Key_Insert, Qt::Key_X, Qt::Key_Y, Qt::Key_Insert}},
        {{Qt::Key_X}, -3, 6},
        {{Qt::Key_Delete}, -3, 6},
        {{S | Qt::Key_Delete}, -3, 6},
        {{C | Qt::Key_Insert}, -3, 6},
        {{S | Qt::Key_Insert}},
        {{S | Qt::Key_Insert}, -3, 6},
        {{Qt::Key_X, C | Qt::Key_Z}},
        {{Qt::Key_Delete, A | Qt::Key_Backspace}},
        {{Qt::Key_Backspace, C | Qt::Key_Z, C | Qt::Key_Y}},
    };
    // The break takes two bytes of the document and none of the text, so one place in the text has
    // two caret positions: before the break, at the end of a row, and after it, at the start of
    // the next.
    enum class Side { RowEnd, RowStart };
    for (const QString &line : {words(), letters()}) {
        const bool cutAfterSpaces = line == words();
        start(line, 0);
        ASSERT_GT(rows(), 20);
        // A row after a space, or one that starts inside a word.
        long row = 8;
        // Looks from row 8 on for the sort of cut wanted. Each probe moves the caret, which does
        // no harm since every case loads the text anew. The cut must lie at least 800 units into
        // the line, or the slice below would start before it.
        while (row < rows() && (line[caretOnByte(rowStart(row)) - 1] == u' ') != cutAfterSpaces)
            ++row;
        const long cut = rowStart(row);
        const std::int64_t unit = caretOnByte(cut);
        ASSERT_EQ(line[unit - 1] == u' ', cutAfterSpaces);
        // The text around the cut, words whole, short enough to have no break.
        const qsizetype sliceStart = unit - 800;
        // The cut falls at 800 in the slice. With words of at most 200 letters, 800 units on each
        // side hold whole every word the keys can reach, so word moves stop at the same places in
        // both runs.
        const QString slice = line.mid(sliceStart, 1600);
        for (const auto &c : cases) {
            for (const Side side : {Side::RowEnd, Side::RowStart}) {
                SCOPED_TRACE(testing::Message() << (cutAfterSpaces ? "words, " : "letters, ")
                                                << (side == Side::RowEnd ? "row end, " : "row start, ") << named(c.keys)
                                                << " from " << c.from << " selecting " << c.selected);
                QGuiApplication::clipboard()->setText("collé");
                start(line, 0);
                // Only a case that starts right at the cut with nothing selected has two sides to
                // try. setSelStart cannot tell them apart, so the caret is put there by byte, and
                // the assertion checks that both bytes are the same place. The other cases run
                // once.
                if (c.from == 0 && c.selected == 0)
                    ASSERT_EQ(caretOnByte(side == Side::RowEnd ? cut - 2 : cut), unit);
                else if (side == Side::RowStart)
                    continue;
                else
                    control.setSelStart(unit + c.from);
                if (c.selected)
                    control.setSelLength(c.selected);
                events.clear();
                press(c.keys);
                const Outcome across = outcome();
                expectEditsRebuildTheText();

                // The first run may have cut or copied, so the clipboard is put back. Otherwise a
                // paste in the second run would not start from the same state.
                QGuiApplication::clipboard()->setText("collé");
                start(slice, unit + c.from - sliceStart, c.selected);
                press(c.keys);
                const Outcome plain = outcome();

                // The slice's result is set back between the untouched ends of the line. After
                // Delete at the cut, plain.text has 1599 units and the tail still starts at
                // sliceStart + 1600 of the old line.
                EXPECT_TRUE(across.text == line.left(sliceStart) + plain.text + line.mid(sliceStart + 1600));
                EXPECT_EQ(across.selStart, plain.selStart + sliceStart);
                EXPECT_EQ(across.selLength, plain.selLength);
                EXPECT_EQ(across.clipboard, plain.clipboard);
            }
        }
    }
}

struct Cluster {
    const char *name;
    QString text;
    // What Backspace after it leaves of it.
    qsizetype keptByBackspace = 0;
};

// In units and bytes: the accented e has 2 and 3, the thumbs-up and the flag 4 and 8, the family 8
// and 18. Only the first keeps something after Backspace: its accent goes and the plain e, one
// unit, stays.
const Cluster clusters[] = {
    {"e and a combining acute", QStringLiteral("e\u0301"), 1},
    {"thumbs-up with a skin tone", QStringLiteral("\U0001F44D\U0001F3FD")},
    {"a flag", QStringLiteral("\U0001F1EB\U0001F1F7")},
    {"a family joined by zero-width joiners", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")},
};

// Left, Right, their Shift forms and Delete step over the whole of a
// character as a reader sees it, Backspace never leaves half of one.
TEST_F(TextKeys, KeysStepOverWholeCharactersInALine)
{
    for (const Cluster &c : clusters) {
        SCOPED_TRACE(c.name);
        const QString text = "ab" + c.text + "cd";
        const qsizetype n = c.text.size();
        // For the flag n is 4, so Right from 2 must land on 6. Typing X after Right shows that the
        // caret truly stands behind the whole character, since an x placed inside would split it.
        const struct {
            Keys keys;
            std::int64_t caret;
            QString text;
            std::int64_t selStart, selLength;
        } cases[] = {
            {{Qt::Key_Right}, 2, text, 2 + n, 0},
            {{Qt::Key_Left}, 2 + n, text, 2, 0},
            {{Qt::ShiftModifier | Qt::Key_Right}, 2, text, 2, n},
            {{Qt::ShiftModifier | Qt::Key_Left}, 2 + n, text, 2, n},
            {{Qt::Key_Right, Qt::Key_X}, 2, "ab" + c.text + "xcd", 3 + n, 0},
            {{Qt::Key_Delete}, 2, "abcd", 2, 0},
            {{Qt::Key_Backspace}, 2 + n, "ab" + c.text.left(c.keptByBackspace) + "cd", 2 + c.keptByBackspace, 0},
            {{Qt::Key_Delete, Qt::ControlModifier | Qt::Key_Z}, 2, text, 2 + n, 0},
        };
        for (const auto &k : cases) {
            SCOPED_TRACE(named(k.keys));
            start(text, k.caret);
            press(k.keys);
            EXPECT_TRUE(control.text() == k.text) << control.text().toStdString();
            EXPECT_EQ(control.selStart(), k.selStart);
            EXPECT_EQ(control.selLength(), k.selLength);
            expectEditsRebuildTheText();
        }
    }
}

// In a long run of them, rows are cut between two of them, and the keys at
// a cut step over the whole one beyond it.
TEST_F(TextKeys, KeysStepOverWholeCharactersAcrossACut)
{
    for (const Cluster &c : clusters) {
        SCOPED_TRACE(c.name);
        // About 6000 bytes whatever the character: 2000 accented e's, 750 flags or 333 families,
        // without a space where a row could end.
        const QString line = c.text.repeated(int(6000 / c.text.toUtf8().size()));
        const qsizetype n = c.text.size();
        start(line, 0);
        ASSERT_GT(rows(), 20);
        const long cut = rowStart(4);
        const std::int64_t unit = caretOnByte(cut);
        // The expected places below count whole characters from the cut, so they hold only if the
        // cut itself falls between two of them.
        ASSERT_EQ(unit % n, 0) << "a row starts with a whole character";
        // cut - 2 is the end of the row before the break and cut the start of the row after it,
        // both at unit in the text. Backspace on the accented e removes one unit and leaves the
        // caret at unit - 1; on a family it removes all 8.
        const struct {
            Keys keys;
            long byte;
            QString text;
            std::int64_t selStart, selLength;
        } cases[] = {
            {{Qt::Key_Right}, cut - 2, line, unit + n, 0},
            {{Qt::Key_Left}, cut, line, unit - n, 0},
            {{Qt::ShiftModifier | Qt::Key_Right}, cut - 2, line, unit, n},
            {{Qt::ShiftModifier | Qt::Key_Left}, cut, line, unit - n, n},
            {Keys(3, Qt::ShiftModifier | Qt::Key_Right), cut - 2, line, unit, 3 * n},
            {{Qt::Key_Delete}, cut - 2, QString(line).remove(unit, n), unit, 0},
            {{Qt::Key_Backspace},
             cut,
             QString(line).remove(unit - n + c.keptByBackspace, n - c.keptByBackspace),
             unit - n + c.keptByBackspace,
             0},
        };
        for (const auto &k : cases) {
            SCOPED_TRACE(named(k.keys));
            start(line, 0);
            // Placed by byte, because the place in the text is the same on both sides of the break
            // and could not choose one.
            send(Sci::SCI_GOTOPOS, k.byte);
            events.clear();
            press(k.keys);
            EXPECT_TRUE(control.text() == k.text);
            EXPECT_EQ(control.selStart(), k.selStart);
            EXPECT_EQ(control.selLength(), k.selLength);
            expectEditsRebuildTheText();
        }
    }
}

// Scintilla places the caret by its x between any two code points; a click,
// Up and Down still leave it between two characters as a reader sees them.
TEST_F(TextKeys, AClickUpAndDownLandBetweenCharacters)
{
    QString first;
    for (const Cluster &c : clusters)
        first += c.text + "x";
    const QString text = first + "\n" + QString(40, 'y') + "\n" + first;
    std::vector<std::int64_t> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Starts with 0, then takes each boundary Qt finds until it returns -1 past the end. Qt's
    // graphemes are thus the measure of what a reader sees as one character.
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary())
        boundaries.push_back(at);
    auto between = [&](std::int64_t at) {
        return std::find(boundaries.begin(), boundaries.end(), at) != boundaries.end();
    };
    start(text, 0);
    const long secondLine = rowStart(1);
    const long lastLine = rowStart(2);
    // The middle line is 40 one-byte letters, so each byte is a caret position with its own x. Up
    // and Down from there reach the clusters at many different x, including those in the middle of
    // one.
    for (long byte = secondLine; byte < lastLine - 1; ++byte) {
        for (const QKeyCombination k : {QKeyCombination(Qt::Key_Up), QKeyCombination(Qt::Key_Down),
                                        Qt::ShiftModifier | Qt::Key_Up, Qt::ShiftModifier | Qt::Key_Down}) {
            SCOPED_TRACE(testing::Message() << named({k}) << " from byte " << byte);
            send(Sci::SCI_GOTOPOS, byte);
            // Up and Down aim at the x Scintilla remembers, not at the caret's present one.
            // Without this, a press would aim at the x left from an earlier byte.
            send(Sci::SCI_CHOOSECARETX);
            press({k});
            EXPECT_TRUE(between(control.selStart())) << control.selStart();
            // Both ends are checked, since with Shift the end that moved is the start after Up and
            // the other after Down.
            EXPECT_TRUE(between(control.selStart() + control.selLength())) << control.selLength();
        }
    }
    for (long byte = 0; byte < secondLine - 1; ++byte) {
        SCOPED_TRACE(testing::Message() << "click at byte " << byte);
        // Scintilla gives the top of the row, and the 3 pixels bring the click inside it. The
        // click goes to the viewport, as mouse events of a scroll area do.
        const QPoint at(int(send(Sci::SCI_POINTXFROMPOSITION, 0, byte)),
                        int(send(Sci::SCI_POINTYFROMPOSITION, 0, byte)) + 3);
        QTest::mouseClick(scintilla()->viewport(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(between(control.selStart())) << control.selStart();
        EXPECT_EQ(control.selLength(), 0);
    }
}

// The input method is told the text's own characters around the caret,
// across rows, with its U+0085, and places counted in them.
TEST_F(TextKeys, TheInputMethodSeesTheTextNotTheRows)
{
    QString line = words();
    // Replaces one é by U+0085, so lengths stay the same. It has to lie near the start of row 4,
    // within the text told around the caret, or the check that it is contained would fail.
    line[540] = QChar(0x85);
    start(line + "\r\nfin", 0);
    const long cut = rowStart(4);
    // Three bytes into the row, so the two selected units, which end at the caret, stay after the
    // break while the text told reaches back across it.
    const std::int64_t caret = caretOnByte(cut + 3);
    control.setSelStart(caret - 2);
    control.setSelLength(2);
    QWidget *w = control.widget();
    const QString around = w->inputMethodQuery(Qt::ImSurroundingText).toString();
    const int at = w->inputMethodQuery(Qt::ImCursorPosition).toInt();
    const int anchor = w->inputMethodQuery(Qt::ImAnchorPosition).toInt();
    ASSERT_GT(around.size(), 200) << "the rows beside the caret's";
    EXPECT_TRUE(around.contains(QChar(0x85)));
    EXPECT_FALSE(around.contains(QChar(0xFFFD)));
    // The cursor position counts from the start of the text told, so that text starts at caret -
    // at in the line. The anchor is 2 less, because the selection was made forwards.
    EXPECT_TRUE(around == line.mid(caret - at, around.size()));
    EXPECT_EQ(anchor, at - 2);
    EXPECT_EQ(w->inputMethodQuery(Qt::ImCurrentSelection).toString(), line.mid(caret - 2, 2));
    EXPECT_EQ(w->inputMethodQuery(Qt::ImTextBeforeCursor).toString(), around.left(at));
    EXPECT_EQ(w->inputMethodQuery(Qt::ImTextAfterCursor).toString(), around.mid(at));
}

// What it replaces around the caret is counted in that text too.
TEST_F(TextKeys, TheInputMethodReplacesTheTextItWasToldOf)
{
    const QString line = words();
    // Loaded only to learn where a row starts. The loop loads each case's own text, and the last
    // case loads this same line, so the caret found here is at a break again.
    start(line, 0);
    const std::int64_t caret = caretOnByte(rowStart(4));
    // from is relative to the caret, and both numbers count UTF-16 units. In the first case the
    // caret is at 5, so -2 and 2 remove the pair at 3 and 4, X goes in at 3 and the caret ends at
    // 4.
    const struct {
        const char *name;
        QString text;
        std::int64_t caret;
        QString commit;
        int from, length;
        QString expected;
        std::int64_t caretAfter;
    } cases[] = {
        {"a pair before the caret", QStringLiteral("ab\u00E9\U0001F600z"), 5, "X", -2, 2, QStringLiteral("ab\u00E9Xz"),
         4},
        {"after the caret", QStringLiteral("ab\u00E9\U0001F600z"), 2, "Y", 0, 1, QStringLiteral("abY\U0001F600z"), 3},
        {"deleted only", QStringLiteral("ab\u00E9\U0001F600z"), 3, "", -1, 1, QStringLiteral("ab\U0001F600z"), 2},
        {"across a break", line, caret, "-", -3, 5, QString(line).replace(caret - 3, 5, "-"), caret - 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start(c.text, c.caret);
        QInputMethodEvent commit;
        commit.setCommitString(c.commit, c.from, c.length);
        QApplication::sendEvent(control.widget(), &commit);
        EXPECT_TRUE(control.text() == c.expected) << control.text().toStdString();
        EXPECT_EQ(control.selStart(), c.caretAfter);
        EXPECT_EQ(control.selLength(), 0);
        expectEditsRebuildTheText();
    }
}

// For a screen reader a paragraph is the text's line; a line may be a row.
TEST_F(TextKeys, AParagraphIsTheTextsLineAndALineMayBeARow)
{
    const QString line = words();
    // "avant\n" is six units, so the long line starts at 6 and a place in it is 6 less than the
    // offset the interface uses. Offset 3000 is well inside it.
    start("avant\n" + line + "\r\nfin", 0);
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(control.widget())->textInterface();
    ASSERT_NE(text, nullptr);
    int start = -1, end = -1;
    EXPECT_TRUE(text->textAtOffset(3000, QAccessible::ParagraphBoundary, &start, &end) == line + "\r\n");
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 6 + line.size() + 2);
    const QString row = text->textAtOffset(3000, QAccessible::LineBoundary, &start, &end);
    // The paragraph is thousands of units and the row under 200, so the two boundary types cannot
    // be giving the same answer.
    EXPECT_LT(row.size(), 200);
    EXPECT_LE(start, 3000);
    EXPECT_GT(end, 3000);
    EXPECT_TRUE(row == line.mid(start - 6, end - start));
    EXPECT_EQ(text->textAtOffset(2, QAccessible::ParagraphBoundary, &start, &end), "avant\n");
    // Its characters are those the caret steps over.
    for (const Cluster &c : clusters) {
        SCOPED_TRACE(c.name);
        // Needs the class name, since the local int start hides the fixture's method.
        TextKeys::start("a" + c.text + "b", 0);
        // Each offset inside the cluster must give the whole of it. For the flag, offsets 1 to 4
        // all answer 1 to 5.
        for (int at = 1; at < 1 + c.text.size(); ++at) {
            EXPECT_TRUE(text->textAtOffset(at, QAccessible::CharBoundary, &start, &end) == c.text);
            EXPECT_EQ(start, 1);
            EXPECT_EQ(end, 1 + c.text.size());
        }
    }
}

} // namespace
} // namespace vell
