// Cut, Copy and Paste on the active control.

#include "CoreFixture.h"
#include "ValuePrinters.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

// A dialog's text box, the other kind of control that can have the focus.
class TextBox : public SelectableText {
public:
    // Positions count UTF-16 units, and a length of 0 gives an empty text.
    QString selText() const override { return text.mid(start, length); }
    void setSelText(const QString &t) override
    {
        text.replace(start, length, t);
        // The caret lands behind the inserted text with nothing selected. Inserting "tou" at 0
        // moves `start` to 3.
        start += t.size();
        length = 0;
    }
    QString text;
    qsizetype start = 0;
    qsizetype length = 0;
};

// The commands act on the control that `screen.active` names and fall back on the text area, which
// most tests here use.
class Clipboard : public CoreFixture {
protected:
    // A named document holding `content`, with [from, from + length) selected.
    void document(const QString &content, std::int64_t from, std::int64_t length)
    {
        load();
        text.setText(content);
        text.setSelStart(from);
        text.setSelLength(length);
        // Cleared last, so that a 1 seen after a command was set by that command.
        state().Modified = 0;
    }

    // The look of an empty document without a name: no path, the bare window title and the
    // document commands disabled.
    void expectUnnamed()
    {
        EXPECT_EQ(state().CurrentPath, "");
        EXPECT_EQ(window.caption(), "Vell Editor");
        for (MenuItem item : DocumentCommands)
            EXPECT_FALSE(window.isMenuEnabled(item)) << int(item);
    }
};

TEST_F(Clipboard, CutMovesTheSelectionToTheClipboard)
{
    // Five characters from position 3 are "deux" and the space after it, so one space remains
    // between the other words.
    document(QStringLiteral("un deux trois"), 3, 5);
    editor->M21_Click();
    EXPECT_EQ(clipboard.content, QStringLiteral("deux "));
    EXPECT_EQ(text.text(), "un trois");
    EXPECT_EQ(state().Modified, 1);
}

// The empty selection is still copied: it replaces "ancien" instead of leaving the old content in
// place.
TEST_F(Clipboard, CutWithNothingSelectedEmptiesTheClipboardAndStillCountsAsAChange)
{
    document(QStringLiteral("un deux"), 2, 0);
    clipboard.content = QStringLiteral("ancien");
    editor->M21_Click();
    EXPECT_EQ(clipboard.content, QString(""));
    EXPECT_EQ(text.text(), "un deux");
    EXPECT_EQ(state().Modified, 1);
}

TEST_F(Clipboard, CopyLeavesTheDocumentAndModifiedAsTheyWere)
{
    // Both start values are tried, since copying must neither set `Modified` nor clear it.
    for (std::int16_t modified : {0, 1}) {
        document(QStringLiteral("un deux"), 0, 2);
        state().Modified = modified;
        editor->M22_Click();
        EXPECT_EQ(clipboard.content, QStringLiteral("un"));
        EXPECT_EQ(text.text(), "un deux");
        EXPECT_EQ(text.selLength(), 2);
        EXPECT_EQ(state().Modified, modified);
    }
}

TEST_F(Clipboard, PasteReplacesTheSelection)
{
    document(QStringLiteral("un deux trois"), 3, 4);
    clipboard.content = QStringLiteral("2\r\n");
    editor->M23_Click();
    EXPECT_EQ(text.text(), "un 2\r\n trois");
    EXPECT_EQ(state().Modified, 1);
}

// The first text to enter an unnamed document gives it the default name, puts that name in
// capitals in the title and enables the document commands.
TEST_F(Clipboard, PasteIntoTheEmptyDocumentNamesIt)
{
    load();
    clipboard.content = QStringLiteral("Bonjour");
    editor->M23_Click();
    EXPECT_EQ(text.text(), "Bonjour");
    EXPECT_EQ(state().CurrentPath, "texte.txt");
    EXPECT_EQ(window.caption(), "Vell Editor - TEXTE.TXT");
    for (MenuItem item : DocumentCommands)
        EXPECT_TRUE(window.isMenuEnabled(item)) << int(item);
    EXPECT_EQ(state().Modified, 1);
}

TEST_F(Clipboard, PasteOfNothingIntoTheEmptyDocumentOnlySetsModified)
{
    load();
    // The clipboard holds no text at all here, which is different from holding an empty one.
    ASSERT_FALSE(clipboard.content.has_value());
    editor->M23_Click();
    EXPECT_EQ(text.text(), "");
    EXPECT_EQ(state().Modified, 1);
    expectUnnamed();
}

// Missing clipboard text is pasted as an empty text, so the five selected characters " deux"
// disappear.
TEST_F(Clipboard, PasteOfNothingRemovesTheSelection)
{
    document(QStringLiteral("un deux"), 2, 5);
    editor->M23_Click();
    EXPECT_EQ(text.text(), "un");
    EXPECT_EQ(state().Modified, 1);
}

TEST_F(Clipboard, ADialogsTextBoxWithTheFocusIsTheOneActedOn)
{
    // The whole document is selected, so a command that reached the text area by mistake would
    // visibly change it.
    document(QStringLiteral("document"), 0, 8);
    TextBox box;
    box.text = QStringLiteral("cherché");
    box.start = 0;
    box.length = 4;
    screen.active = &box;

    editor->M22_Click();
    EXPECT_EQ(clipboard.content, QStringLiteral("cher"));
    editor->M21_Click();
    EXPECT_EQ(box.text, "ché");
    clipboard.content = QStringLiteral("tou");
    // The cut left "ché" with the caret at 0, so the pasted "tou" goes in front.
    editor->M23_Click();
    EXPECT_EQ(box.text, "touché");
    EXPECT_EQ(text.text(), "document");
}

TEST_F(Clipboard, AFocusedControlWithoutTextLeavesTheCommandsOnTheTextArea)
{
    document(QStringLiteral("un deux"), 3, 4);
    // With no active text control, all three commands must use the text area's own selection.
    screen.active = nullptr; // a button of the confirmation panel
    editor->M22_Click();
    EXPECT_EQ(clipboard.content, QStringLiteral("deux"));
    editor->M21_Click();
    EXPECT_EQ(text.text(), "un ");
    clipboard.content = QStringLiteral("trois");
    editor->M23_Click();
    EXPECT_EQ(text.text(), "un trois");
}

} // namespace
} // namespace vell
