/*
 * Drives the editor through the fixture's fake window, text box, dialogs, message box and file
 * system, and checks the state it leaves behind. Most tests call load() first, then type, change
 * the text or click a menu item, and read back the caption, the enabled commands, the path and the
 * Modified flag. Those values are tied together: an edit marks the document modified and gives an
 * unnamed one a default name. The last tests make reads of the text throw through text.onRead, to
 * check that a failing command shows one error and gives the earlier state back.
 */
#include "CoreFixture.h"

#include "search/SearchDialogLogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <system_error>

namespace vell {
namespace {

using EditorCore = CoreFixture;

TEST_F(EditorCore, FirstStartShowsAnEmptyUnnamedDocumentWithDefaults)
{
    load();

    EXPECT_EQ(window.caption(), "Vell Editor");
    EXPECT_EQ(text.text(), "");
    // Going through the whole menu checks both sides: an item is enabled exactly when it is not in
    // DocumentCommands.
    for (MenuItem item : FakeWindow::allItems()) {
        const bool documentCommand = std::ranges::find(DocumentCommands, item) != DocumentCommands.end();
        EXPECT_EQ(window.isMenuEnabled(item), !documentCommand) << int(item);
    }
    EXPECT_EQ(state().Modified, 0);
    EXPECT_EQ(state().PrefRed, 0);
    EXPECT_EQ(state().PrefGreen, 0);
    EXPECT_EQ(state().PrefBlue, 0);
    EXPECT_EQ(state().PrefFontName, "MS Sans Serif");
    EXPECT_EQ(state().PrefFontSize, 8); // 8.25 rounded
    EXPECT_EQ(state().PrefBold, "NON");
    EXPECT_EQ(state().PrefItalic, "");
    EXPECT_EQ(state().PrefPattern, "*.TXT");
    EXPECT_EQ(state().PrefDirectory, "c:\\");
}

TEST_F(EditorCore, DocumentCommandsAreTheSevenItemsInOrder)
{
    const std::vector<MenuItem> expected = {MenuItem::M12, MenuItem::M14, MenuItem::M21, MenuItem::M22,
                                            MenuItem::M24, MenuItem::M25, MenuItem::M26};
    // load() is not called here, so the log has to hold just the calls made by this one line. The
    // size is asserted first because the loop indexes the log by the expected count.
    editor->enableDocumentCommands(true);
    ASSERT_EQ(window.menuLog.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(window.menuLog[i].first, expected[i]);
        EXPECT_TRUE(window.menuLog[i].second);
    }
}

TEST_F(EditorCore, FirstTypedCharacterNamesTheDocument)
{
    load();
    text.typeChar(u'a');

    EXPECT_EQ(state().Modified, 1);
    EXPECT_EQ(state().CurrentPath, "texte.txt");
    EXPECT_EQ(window.caption(), "Vell Editor - TEXTE.TXT");
    for (MenuItem item : DocumentCommands)
        EXPECT_TRUE(window.isMenuEnabled(item)) << int(item);
}

TEST_F(EditorCore, CaptionShowsThePathInCapitalsAndKeepsThePath)
{
    load();
    // The path is set directly, with no command run, so nothing refreshes the caption. titleFor is
    // therefore checked by itself, with an accented letter to show that capitals go beyond ASCII.
    state().CurrentPath = "/home/émile/Notes.txt";
    text.setText("x"); // named: the change handler leaves the caption alone
    EXPECT_EQ(window.caption(), "Vell Editor");
    EXPECT_EQ(titleFor(state().CurrentPath), "Vell Editor - /HOME/ÉMILE/NOTES.TXT");
    EXPECT_EQ(state().CurrentPath, "/home/émile/Notes.txt");
}

TEST_F(EditorCore, KeyPressThatChangesNothingEnablesSaveAlone)
{
    load();
    // The key press is reported but the text does not change. Modified becomes 1 from the key
    // alone, while the name, the caption and the other commands wait for a real change.
    text.typeChar(u'\b'); // backspace in an empty text

    EXPECT_EQ(state().Modified, 1);
    EXPECT_EQ(state().CurrentPath, "");
    EXPECT_EQ(window.caption(), "Vell Editor");
    EXPECT_TRUE(window.isMenuEnabled(MenuItem::M12));
    for (MenuItem item : DocumentCommands) {
        if (item != MenuItem::M12) {
            EXPECT_FALSE(window.isMenuEnabled(item)) << int(item);
        }
    }
}

TEST_F(EditorCore, ProgramChangesNameAnUnnamedDocumentToo)
{
    load();
    // No key is pressed here, so both the name and the modified mark must come from the change of
    // text.
    text.setSelText("collé");
    EXPECT_EQ(state().CurrentPath, "texte.txt");
    EXPECT_EQ(state().Modified, 1);
}

// Changes made without a typed character (Delete, undo, a drag of text)
// must still count, or New and Quit would drop them without asking.
TEST_F(EditorCore, EveryChangeOfANamedDocumentMarksItModified)
{
    load();
    state().CurrentPath = "a.txt";
    text.setText("abc");
    // setText has already marked the document modified. Clearing the flag makes the 1 checked
    // below the work of userDelete.
    state().Modified = 0;
    text.setSelStart(0);
    text.userDelete();

    EXPECT_EQ(text.text(), "bc");
    EXPECT_EQ(state().Modified, 1);
    EXPECT_EQ(state().CurrentPath, "a.txt");
}

TEST_F(EditorCore, ResetDocumentEmptiesWithoutRenaming)
{
    load();
    text.typeChar(u'a');
    ASSERT_EQ(state().CurrentPath, "texte.txt");
    editor->ResetDocument();

    EXPECT_EQ(text.text(), "");
    EXPECT_EQ(state().Modified, 0);
    // Emptying the text is a change too, and a change names an unnamed document. The path must
    // still end up empty, not back at the default name.
    EXPECT_EQ(state().CurrentPath, "");
    EXPECT_EQ(window.caption(), "Vell Editor");
    for (MenuItem item : DocumentCommands)
        EXPECT_FALSE(window.isMenuEnabled(item)) << int(item);
}

TEST_F(EditorCore, ResizeSkipsOnlyTheRefusedAssignment)
{
    struct Case {
        const char *name;
        double windowWidth, windowHeight;
        double expectedWidth, expectedHeight;
    };
    // The order of the rows matters, as each refused size keeps the value left by the row before.
    // In the second, 600 - 680 is negative, so the height stays 4150 from the first; in the third,
    // 100 - 140 is negative, so the width stays 2860 from the second.
    const Case cases[] = {
        {"design size", 7455, 4830, 7455 - 140, 4830 - 680},
        {"height below 680 keeps the height", 3000, 600, 3000 - 140, 4830 - 680},
        {"width below 140 keeps the width", 100, 2000, 3000 - 140, 2000 - 680},
    };
    load();
    for (const Case &c : cases) {
        window.widthTwips = c.windowWidth;
        window.heightTwips = c.windowHeight;
        // Moved away from 0 so that the checks on top and left prove that the resize put them
        // back.
        text.setTop(99);
        text.setLeft(99);
        editor->Form_Resize();
        EXPECT_EQ(text.top(), 0) << c.name;
        EXPECT_EQ(text.left(), 0) << c.name;
        EXPECT_EQ(text.width(), c.expectedWidth) << c.name;
        EXPECT_EQ(text.height(), c.expectedHeight) << c.name;
    }
}

TEST_F(EditorCore, AboutBoxShowsEachTime)
{
    load();
    editor->click(MenuItem::M41);
    editor->click(MenuItem::M41);
    EXPECT_EQ(window.aboutCount, 2);
    EXPECT_EQ(state().Modified, 0);
}

// Commands that hold a copy of the whole text can run out of memory, or of
// threads; the user is told, and nothing is left half done.
TEST_F(EditorCore, AShortageInAHandlerIsError7AndLeavesTheStateAsItWas)
{
    struct Row {
        const char *name;
        MenuItem item;
        std::function<void()> arrange;
        std::function<void()> failure;
        std::int16_t saveAbandoned; // a failed save counts as not done
    };
    const Row rows[] = {
        {"replace all", MenuItem::M26,
         [this] {
             // The closure runs while the menu click is still being handled, so the exception
             // leaves the dialog's method and passes through the click on its way out.
             window.onReplaceDialog = [this] {
                 edrempl dialog(state());
                 dialog.Form_Load();
                 dialog.cde_tout_Click("a", "bb");
             };
         },
         [] { throw std::bad_alloc(); }, 0},
        {"print", MenuItem::M14, [this] { dialogs.replies.push_back(FakeDialogs::accept()); },
         [] { throw std::bad_alloc(); }, 0},
        {"save", MenuItem::M12, [this] { dialogs.replies.push_back(FakeDialogs::chooseFile("/home/user/b.txt")); },
         [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); }, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // The rows share one fixture, so every value a row could disturb is set again here.
        text.setText(QStringLiteral("abracadabra"));
        state().CurrentPath = QStringLiteral("/home/user/a.txt");
        state().SearchText = QStringLiteral("cad");
        state().MatchPos = 5;
        state().Modified = 1;
        state().SaveAbandoned = 0;
        messages.shown.clear();
        fileSystem.folders = {"/home/user"};
        r.arrange();
        // Installed after the rest of the setup, so that the failure strikes inside the click and
        // not while the row is being prepared.
        text.onRead = r.failure;
        // A copy, not a reference, or the comparisons below would check the state against itself.
        const EditorState before = state();

        editor->click(r.item);

        // Removed before the checks, which read the text themselves.
        text.onRead = nullptr;
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].message, QString::fromUtf8("Mémoire insuffisante"));
        EXPECT_EQ(messages.shown[0].title, "Erreur 7 !");
        EXPECT_EQ(messages.shown[0].style, 48);
        EXPECT_EQ(text.text(), "abracadabra");
        EXPECT_EQ(state().CurrentPath, before.CurrentPath);
        EXPECT_EQ(state().SearchText, before.SearchText);
        EXPECT_EQ(state().ReplaceText, before.ReplaceText);
        EXPECT_EQ(state().MatchPos, before.MatchPos);
        EXPECT_EQ(state().Modified, 1);
        EXPECT_EQ(state().SaveAbandoned, r.saveAbandoned);
        // A command that changed the pointer while it worked must restore it even when it is cut
        // short by an exception.
        EXPECT_EQ(screen.pointer, pointer::Default);
        EXPECT_TRUE(fileSystem.replaced.empty());
    }
    // And the program goes on.
    messages.shown.clear();
    state().SearchText = QStringLiteral("cad");
    state().MatchPos = 0;
    editor->click(MenuItem::M25);
    // In "abracadabra", "cad" starts at the fifth character, which is 4 counted from 0.
    EXPECT_EQ(text.selStart(), 4);
    EXPECT_TRUE(messages.shown.empty());
}

// Any other exception a handler lets out is stopped by the guard too: the
// state goes back and the error is shown as the others are, never left to
// the event loop.
TEST_F(EditorCore, AnyOtherExceptionInAHandlerIsShownAndLeavesTheStateAsItWas)
{
    text.setText(QStringLiteral("abracadabra"));
    state().SearchText = QStringLiteral("cad");
    state().MatchPos = 5;
    state().Modified = 1;
    window.onReplaceDialog = [this] {
        edrempl dialog(state());
        dialog.Form_Load();
        dialog.cde_tout_Click("a", "bb");
    };
    // Neither a memory nor a system error, so it must be reported under the general number 95
    // instead of 7.
    text.onRead = [] { throw std::logic_error("unexpected"); };
    const EditorState before = state();

    editor->click(MenuItem::M26);

    text.onRead = nullptr;
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].message, QString::fromUtf8("Erreur définie par l'application ou par l'objet"));
    EXPECT_EQ(messages.shown[0].title, "Erreur 95 !");
    EXPECT_EQ(messages.shown[0].style, 48);
    EXPECT_EQ(text.text(), "abracadabra");
    EXPECT_EQ(state().SearchText, before.SearchText);
    EXPECT_EQ(state().ReplaceText, before.ReplaceText);
    EXPECT_EQ(state().MatchPos, before.MatchPos);
    EXPECT_EQ(screen.pointer, pointer::Default);
}

// New and Quit go on only after a completed save: a save cut short by a
// shortage keeps the text.
TEST_F(EditorCore, AShortageWhileSavingForNewKeepsTheText)
{
    text.setText(QStringLiteral("précieux"));
    state().Modified = 1;
    fileSystem.folders = {"/home/user"};
    // Yes is the answer to the question New asks about unsaved text. The save then takes the file
    // name queued below and fails when it reads the text.
    messages.answers = {msgbox::Yes};
    dialogs.replies.push_back(FakeDialogs::chooseFile("/home/user/b.txt"));
    text.onRead = [] { throw std::bad_alloc(); };

    editor->click(MenuItem::M10);

    text.onRead = nullptr;
    EXPECT_EQ(text.text(), QString::fromUtf8("précieux"));
    EXPECT_EQ(state().Modified, 1);
    // The last message is the one checked, because the question about saving was shown before the
    // error.
    EXPECT_EQ(messages.shown.back().title, "Erreur 7 !");
}

} // namespace
} // namespace vell
