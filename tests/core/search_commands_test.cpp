// Find, find next, the replace command, its engine and the confirmation
// panel, driven through the editor's handlers with the dialogs played by
// their own logic.

#include "CoreFixture.h"

#include "codecs/Windows1252.h"
#include "search/SearchDialogLogic.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

// Drives the editor's find, find next and replace handlers and checks the selection, the messages
// and the state fields they leave. A helper plugs an answer into the window's dialog hook and then
// calls the menu handler; the dialog logic writes its result into the shared EditorState, and the
// handler goes on from there. Find next and the panel's buttons carry on from that same state, so
// the order of calls within a test matters. Selections count from 0, while MatchPos counts from 1
// and is 0 when the next search is to start at the beginning.
const QString NotFound = QStringLiteral("Chaîne introuvable.");
const QString SearchDone = QStringLiteral("Recherche terminée.");
const QString ReplaceDone = QStringLiteral("Fin de recherche.");

class Search : public CoreFixture {
protected:
    Search()
    {
        load();
        state().CurrentPath = QStringLiteral("/tmp/doc.txt");
    }

    // Modified is cleared after the text is set, so a 1 seen later comes from the command under
    // test. SearchText and MatchPos are left alone: a second document in the same test inherits
    // them from the first.
    void document(const QString &t)
    {
        text.setText(t);
        state().Modified = 0;
    }

    // The search dialog accepted with `typed`, or cancelled.
    void find(const QString &typed)
    {
        // The text is captured by copy because the hook stays installed after this helper returns.
        // The dialog object is a temporary, but what it writes goes to the shared state and
        // outlives it.
        window.onSearchDialog = [this, typed] { edrech(state()).Cde_Ok_Click(typed); };
        editor->M24_Click();
    }
    void findCancelled()
    {
        window.onSearchDialog = [this] { edrech(state()).cde_annul_Click(); };
        editor->M24_Click();
    }
    void findNext() { editor->M25_Click(); }

    enum class How { All, Confirm, Cancel };
    void replace(const QString &sought, const QString &by, How how, bool matchCase = false)
    {
        // Captured by value for the same reason as in find: the hook outlives the arguments.
        window.onReplaceDialog = [=, this] {
            edrempl dialog(state());
            dialog.Form_Load();
            // Ticked after Form_Load, which sets CaseSensitive back to 0; ticked earlier, the
            // choice would be lost.
            if (matchCase)
                dialog.Coche1_Click(true);
            if (how == How::All)
                dialog.cde_tout_Click(sought, by);
            else if (how == How::Confirm)
                dialog.cde_verif_Click(sought, by);
            else
                dialog.cde_annul_Click();
        };
        editor->M26_Click();
    }

    std::pair<std::int64_t, std::int64_t> selection() const { return {text.selStart(), text.selLength()}; }
    // The list grows through a test, so a test that runs several commands and wants the messages
    // of one alone clears messages.shown in between.
    QStringList shown() const { return messages.messages(); }
    bool panelShown() const { return window.panel.visible; }
};

using Sel = std::pair<std::int64_t, std::int64_t>;

// --- Find and find next ----------------------------------------------------

TEST_F(Search, FindSelectsTheFirstOccurrenceIgnoringCaseWhereverTheCaretIs)
{
    document("xx aBc abc");
    // The caret is put at the end of the ten characters, where a search starting from it would
    // find nothing.
    text.setSelStart(10);
    state().CaseSensitive = -1; // the replace dialog's box does not concern find
    find("ABC");
    EXPECT_EQ(selection(), Sel(3, 3));
    EXPECT_EQ(state().MatchPos, 4);
    EXPECT_TRUE(shown().isEmpty());
    findNext();
    EXPECT_EQ(selection(), Sel(7, 3));
    EXPECT_EQ(state().MatchPos, 8);
}

TEST_F(Search, FindNextWalksOverlappingMatchesThenEndsAndStartsAgain)
{
    document("aaaa");
    find("aa");
    EXPECT_EQ(selection(), Sel(0, 2));
    findNext();
    EXPECT_EQ(selection(), Sel(1, 2));
    findNext();
    EXPECT_EQ(selection(), Sel(2, 2));
    // MatchPos is 3, so this search starts at position 4, where one character is left for a sought
    // text of two.
    findNext();
    EXPECT_EQ(shown(), QStringList{SearchDone});
    EXPECT_EQ(state().MatchPos, 0);
    EXPECT_EQ(selection(), Sel(2, 2)); // left as it was
    // The miss has set MatchPos to 0, so this search starts at position 1 again and takes the
    // first match.
    findNext();
    EXPECT_EQ(selection(), Sel(0, 2));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].style, 48);
    EXPECT_EQ(messages.shown[0].title, "Vell Editor");
}

TEST_F(Search, AnEmptySoughtTextMovesAnEmptySelectionOneCharacterAtATime)
{
    document("abc");
    find("");
    EXPECT_EQ(selection(), Sel(0, 0));
    EXPECT_TRUE(shown().isEmpty());
    findNext();
    EXPECT_EQ(selection(), Sel(1, 0));
    findNext();
    EXPECT_EQ(selection(), Sel(2, 0));
    // The empty text is found at the start position itself as long as a character stands there.
    // The start is now 4, past the three characters, and the search ends.
    findNext();
    EXPECT_EQ(shown(), QStringList{SearchDone});
}

TEST_F(Search, NothingFoundKeepsTheSelectionAndFindNextStartsAtTheBeginning)
{
    document("hello hello");
    text.setSelStart(2);
    // The length comes after the start, because setting the start leaves an empty selection.
    text.setSelLength(3);
    find("world");
    EXPECT_EQ(shown(), QStringList{NotFound});
    EXPECT_EQ(messages.shown[0].style, 48);
    EXPECT_EQ(messages.shown[0].title, "Vell Editor");
    EXPECT_EQ(selection(), Sel(2, 3));
    EXPECT_EQ(state().MatchPos, 0);
    // Written straight to the state, without a dialog: find next takes its text from SearchText,
    // and the failed find left MatchPos at 0, so the first hello is selected.
    state().SearchText = QStringLiteral("HELLO");
    findNext();
    EXPECT_EQ(selection(), Sel(0, 5));
}

TEST_F(Search, AnEmptyDocumentHasNothingToFind)
{
    document("");
    find("");
    findNext();
    // The same miss is worded by the command that met it: find says the text was not found, find
    // next says the search is over.
    EXPECT_EQ(shown(), (QStringList{NotFound, SearchDone}));
}

TEST_F(Search, CancellingTheDialogChangesNothing)
{
    document("abc abc");
    find("abc");
    findNext();
    // The caret is moved off the match at 4, so a search that ran in spite of the cancelling would
    // show as a changed selection.
    text.setSelStart(1);
    findCancelled();
    EXPECT_EQ(state().DialogAccepted, 0);
    EXPECT_EQ(state().SearchText, "abc");
    EXPECT_EQ(state().MatchPos, 5);
    EXPECT_EQ(selection(), Sel(1, 0));
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(Search, TheTextIsTakenAsTypedAndTheLengthSelectedIsItsLength)
{
    document("Straße  x ÉTÉ");
    // Two spaces stand before the x, at 6 and 7. The match begins at the second and spans three
    // characters; a trimmed text would have given offset 8 and length 1.
    find(" x ");
    EXPECT_EQ(selection(), Sel(7, 3));
    find("été");
    EXPECT_EQ(selection(), Sel(10, 3));
    // The ß counts as one character on both sides. Were it folded to SS, the sought text and the
    // selection would no longer have the same length.
    find("STRAßE");
    EXPECT_EQ(selection(), Sel(0, 6));
}

TEST_F(Search, AClosingOtherThanByTheButtonsActsOnTheFlagAsItWas)
{
    document("one two");
    find("two");
    text.setSelStart(0);
    // DialogAccepted is still 1 from the first find and SearchText is still "two", so the handler
    // searches again and selects the match at 4.
    window.onSearchDialog = [] {}; // closed without a button
    editor->M24_Click();
    EXPECT_EQ(selection(), Sel(4, 3));
}

TEST_F(Search, PositionsPastThe16BitLimitWork)
{
    // The first needle is at 40000, above the signed 16-bit limit of 32767. The second is at 40000
    // + 6 + 30000 = 70006, above the unsigned limit of 65535 as well.
    document(QString(40000, QLatin1Char('x')) + "Needle" + QString(30000, QLatin1Char('y')) + "needle");
    find("NEEDLE");
    EXPECT_EQ(selection(), Sel(40000, 6));
    EXPECT_EQ(state().MatchPos, 40001);
    findNext();
    EXPECT_EQ(selection(), Sel(70006, 6));
    findNext();
    EXPECT_EQ(shown(), QStringList{SearchDone});
}

TEST_F(Search, FindNextAfterAReplaceRunSearchesItsTextFromItsLastMatch)
{
    document("xyz abc XYZ xyz");
    replace("xyz", "xyz", How::Confirm);
    editor->Cde_Non_Click(); // second match, at 9
    editor->Cde_Annul_Click();
    // The replace dialog left "xyz" in SearchText and the panel left MatchPos at 9, so the search
    // starts at 10 and finds position 13, which is offset 12.
    findNext();
    EXPECT_EQ(selection(), Sel(12, 3));
}

// The same words read from a UTF-8 and from a Windows-1252 file: find,
// find next, the panel and replace all select and change the same, letter
// case ignored across accents; each document is saved in its own set.
TEST_F(Search, EveryCommandWorksAlikeInBothCharacterSets)
{
    const QString words = QStringLiteral("Été : café, CAFÉ et Café — 10 €\r\ncafé œuvre");
    auto run = [&](const QByteArray &file) {
        fileSystem.put("/home/user/doc.txt", file);
        // The reply is queued before the menu handler runs, since the handler opens the file
        // dialog and takes its answer at once.
        dialogs.replies.push_back(FakeDialogs::chooseFile("/home/user/doc.txt"));
        editor->M11_Click();
        // Each trace line holds the joined messages, so those left over from the first run would
        // make the two traces differ.
        messages.shown.clear();
        QStringList trace;
        auto note = [&] {
            trace << QStringLiteral("%1+%2 @%3 %4")
                         .arg(text.selStart())
                         .arg(text.selLength())
                         .arg(state().MatchPos)
                         .arg(messages.messages().join('|'));
        };
        find("CAFÉ");
        note();
        findNext();
        note();
        findNext();
        note();
        replace("café", "thé", How::Confirm);
        note();
        // Replaces only the first café; the No that follows passes over CAFÉ, which is why CAFe
        // and the later words keep their consonants in the final text.
        editor->Cde_Oui_Click();
        note();
        editor->Cde_Non_Click();
        note();
        editor->Cde_Annul_Click();
        note();
        replace("É", "e", How::All);
        note();
        trace << text.text();
        dialogs.replies.push_back(FakeDialogs::chooseFile("/home/user/out.txt"));
        editor->M12_Click();
        return trace;
    };
    const QStringList utf8 = run(words.toUtf8());
    EXPECT_EQ(state().characterSet, CharacterSet::Utf8);
    // Copied before the second run, which saves to the same path and overwrites it.
    const QByteArray savedUtf8 = fileSystem.files["/home/user/out.txt"];
    const QStringList windows1252 = run(cp1252::encode(words));
    EXPECT_EQ(state().characterSet, CharacterSet::Windows1252);

    EXPECT_EQ(utf8, windows1252);
    // Eight notes and the final text make nine entries. The size is asserted before the entries
    // are indexed.
    ASSERT_EQ(utf8.size(), 9);
    EXPECT_EQ(utf8[0], "6+4 @7 ");
    EXPECT_EQ(utf8[1], "12+4 @13 ");
    EXPECT_EQ(utf8.back(), "ete : the, CAFe et Cafe — 10 €\r\ncafe œuvre");
    EXPECT_EQ(savedUtf8, utf8.back().toUtf8());
    EXPECT_EQ(fileSystem.files["/home/user/out.txt"], cp1252::encode(utf8.back()));
}

// --- The dialogs' logic ----------------------------------------------------

TEST(SearchDialogLogic, ButtonsLeaveTheirResultsAndUnload)
{
    EditorState state;
    state.SearchText = "before";
    // Starts at 1 so that the 0 checked below must have been written by the cancel button.
    state.DialogAccepted = 1;
    edrech cancel(state);
    cancel.cde_annul_Click();
    EXPECT_TRUE(cancel.unloaded());
    EXPECT_EQ(state.DialogAccepted, 0);
    EXPECT_EQ(state.SearchText, "before");
    edrech ok(state);
    EXPECT_FALSE(ok.unloaded());
    ok.Cde_Ok_Click("  with spaces ");
    EXPECT_TRUE(ok.unloaded());
    EXPECT_EQ(state.DialogAccepted, 1);
    EXPECT_EQ(state.SearchText, "  with spaces ");
}

TEST(ReplaceDialogLogic, EachButtonWritesItsFields)
{
    struct Row {
        const char *name;
        int button; // 0 verify, 1 all, 2 cancel
        std::int16_t dialogAccepted, replaceAccepted;
        const char *search, *replace;
    };
    // DialogAccepted, which the search dialog writes too, tells the two ways of replacing apart: 1
    // asks at each match, 0 replaces all. ReplaceAccepted says whether to replace at all.
    const Row rows[] = {
        {"Vérifier", 0, 1, 1, " a ", ""},
        {"Remplacer tout", 1, 0, 1, " a ", ""},
        {"Annuler leaves texts and the confirm flag", 2, 7, 0, "old", "older"},
    };
    for (const Row &r : rows) {
        EditorState state;
        state.SearchText = "old";
        state.ReplaceText = "older";
        // No button writes 7, so finding it again after Annuler proves the field was not touched.
        state.DialogAccepted = 7;
        state.ReplaceAccepted = 1;
        // Set before Form_Load so that the 0 expected after it shows the reset.
        state.CaseSensitive = -1;
        edrempl dialog(state);
        dialog.Form_Load();
        EXPECT_EQ(state.CaseSensitive, 0) << r.name;
        if (r.button == 0)
            dialog.cde_verif_Click(" a ", "");
        else if (r.button == 1)
            dialog.cde_tout_Click(" a ", "");
        else
            dialog.cde_annul_Click();
        EXPECT_TRUE(dialog.unloaded()) << r.name;
        EXPECT_EQ(state.DialogAccepted, r.dialogAccepted) << r.name;
        EXPECT_EQ(state.ReplaceAccepted, r.replaceAccepted) << r.name;
        EXPECT_EQ(state.SearchText, r.search) << r.name;
        EXPECT_EQ(state.ReplaceText, r.replace) << r.name;
        EXPECT_EQ(state.CaseSensitive, 0) << r.name;
    }
}

TEST(ReplaceDialogLogic, TheCaseBoxWritesMinusOneOrZero)
{
    EditorState state;
    edrempl dialog(state);
    dialog.Form_Load();
    dialog.Coche1_Click(true);
    EXPECT_EQ(state.CaseSensitive, -1);
    dialog.Coche1_Click(false);
    EXPECT_EQ(state.CaseSensitive, 0);
}

// --- Replace all -----------------------------------------------------------

TEST_F(Search, ReplaceAllFindingNothingChangesNothingAndLeavesTheReplacementOnTheClipboard)
{
    document("abc");
    replace("zz", "yy", How::All);
    EXPECT_EQ(shown(), QStringList{NotFound});
    EXPECT_EQ(text.text(), "abc");
    EXPECT_EQ(state().Modified, 0);
    // The replacement goes onto the clipboard even when there is no match, in place of what was
    // there before.
    EXPECT_EQ(clipboard.getText(), "yy");
}

TEST_F(Search, ReplaceAllIgnoringCaseOrMatchingIt)
{
    document("abc ABC");
    replace("abc", "xyz", How::All);
    EXPECT_EQ(text.text(), "xyz xyz");
    EXPECT_EQ(state().Modified, 1);
    EXPECT_EQ(shown(), QStringList{ReplaceDone});
    EXPECT_EQ(state().MatchPos, 0);
    EXPECT_EQ(selection(), Sel(7, 0)); // after the last replacement
    EXPECT_FALSE(panelShown());

    document("abc ABC");
    // With case matched, only the first word qualifies. The flag from the earlier run plays no
    // part, because Form_Load resets it each time the dialog opens.
    replace("abc", "xyz", How::All, true);
    EXPECT_EQ(text.text(), "xyz ABC");
}

TEST_F(Search, ReplaceAllKeepsThePassRuleEdgeCases)
{
    struct Row {
        const char *name, *text, *sought, *by, *result;
    };
    // After a replacement the search resumes one position after the match began. In aabb, removing
    // the ab at 2 leaves a new ab at 1, behind the next start of 3, so it stays. With a by ba, the
    // inserted a would lie exactly at the next start and be replaced again for ever, so there the
    // search resumes after the inserted text.
    const Row rows[] = {
        {"a by ab", "aXa", "a", "ab", "abXab"},
        {"ab by nothing", "aabb", "ab", "", "ab"},
        {"a by ba would not end", "aXa", "a", "ba", "baXba"},
        {"empty by x would not end", "ab", "", "x", "xaxb"},
    };
    for (const Row &r : rows) {
        messages.shown.clear();
        document(QString::fromUtf8(r.text));
        replace(QString::fromUtf8(r.sought), QString::fromUtf8(r.by), How::All);
        EXPECT_EQ(text.text(), QString::fromUtf8(r.result)) << r.name;
        EXPECT_EQ(shown(), QStringList{ReplaceDone}) << r.name;
    }
}

// Counts the change events on their way to the editor.
class CountingEvents : public TextControlEvents {
public:
    explicit CountingEvents(Editeur &editor) : editor_(editor) {}
    void textChange() override
    {
        ++changes;
        // Passed on so that the editor still reacts to the change as it does when it receives the
        // events directly.
        editor_.textChange();
    }
    void textKeyPress(char16_t &code) override { editor_.textKeyPress(code); }
    void textDragDrop(int c, double x, double y) override { editor_.textDragDrop(c, x, y); }
    int changes = 0;

private:
    // Held by reference: the editor must outlive this object.
    Editeur &editor_;
};

TEST_F(Search, ReplaceAllIsOneEditAndOneUndoStep)
{
    const QString before = QStringLiteral("une fenêtre, des fenêtres, et encore une fenêtre");
    document(before);
    CountingEvents events(*editor);
    // Installed after document(), so that setting the text is not counted and the one change
    // expected comes from the replacing.
    text.setEvents(&events);
    replace("fenêtre", "porte", How::All);
    EXPECT_EQ(text.text(), "une porte, des portes, et encore une porte");
    EXPECT_EQ(events.changes, 1);
    ASSERT_TRUE(text.undo());
    EXPECT_EQ(text.text(), before);
}

TEST_F(Search, ReplaceAllOfNothingByNothingChangesNoCharacterButCountsAsAChange)
{
    document("abc");
    replace("", "", How::All);
    EXPECT_EQ(text.text(), "abc");
    // Each of the three positions matches and is replaced by nothing. The text stays equal, but
    // replacements were made, and that alone marks the document as modified.
    EXPECT_EQ(state().Modified, 1);
    EXPECT_EQ(shown(), QStringList{ReplaceDone});
}

TEST_F(Search, ReplaceAllWorksPast32767)
{
    document(QString(33000, QLatin1Char('.')) + "cat" + QString(10, QLatin1Char('.')) + "Cat");
    replace("cat", "dog", How::All);
    EXPECT_EQ(text.text(), QString(33000, QLatin1Char('.')) + "dog" + QString(10, QLatin1Char('.')) + "dog");
    // The caret stands after the last replacement: 33000 + 3 + 10 + 3 = 33016.
    EXPECT_EQ(selection(), Sel(33016, 0));
}

// A clipboard that keeps nothing: the replacement then is the empty text.
class ForgetfulClipboard : public Clipboard {
public:
    void setText(const QString &) override {}
    QString getText() const override { return QString(); }
};

TEST_F(Search, TheReplacementTravelsThroughTheClipboard)
{
    ForgetfulClipboard forgetful;
    editor = std::make_unique<Editeur>(platform({.clipboard = &forgetful}));
    // The assignment above destroyed the former editor, so the text control must be pointed at the
    // new one before the next change is raised.
    text.setEvents(editor.get());
    document("a cat, a cat");
    replace("cat", "dog", How::All);
    // An empty string came back from the clipboard in place of "dog", so both words are deleted.
    // The panel's Yes, checked below, reads the clipboard in the same way.
    EXPECT_EQ(text.text(), "a , a ");
    document("a cat, a cat");
    replace("cat", "dog", How::Confirm);
    editor->Cde_Oui_Click();
    EXPECT_EQ(text.text(), "a , a cat");
}

// --- Confirm each ----------------------------------------------------------

TEST_F(Search, ConfirmEachOffersEveryMatchOverlappingOnesIncluded)
{
    document("aaa");
    replace("aa", "b", How::Confirm);
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(window.panel.frontCount, 1);
    EXPECT_EQ(selection(), Sel(0, 2));
    EXPECT_TRUE(shown().isEmpty());
    editor->Cde_Non_Click();
    EXPECT_TRUE(panelShown());
    // The panel is brought to the front again for each match offered, not only when it first
    // appears.
    EXPECT_EQ(window.panel.frontCount, 2);
    EXPECT_EQ(selection(), Sel(1, 2));
    // The search resumes at position 3, where one character is left for "aa", so this answer
    // closes the panel and shows the end message. Refusing each match leaves Modified at 0.
    editor->Cde_Non_Click();
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(shown(), QStringList{ReplaceDone});
    EXPECT_EQ(text.text(), "aaa");
    EXPECT_EQ(state().Modified, 0);
}

TEST_F(Search, YesThenCancelReplacesOneAndLeavesTheSecondSelected)
{
    document("cat cat cat");
    replace("cat", "dog", How::Confirm);
    editor->Cde_Oui_Click();
    EXPECT_EQ(text.text(), "dog cat cat");
    EXPECT_EQ(state().Modified, 1);
    EXPECT_EQ(selection(), Sel(4, 3));
    editor->Cde_Annul_Click();
    EXPECT_FALSE(panelShown());
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(state().MatchPos, 5);
    EXPECT_EQ(selection(), Sel(4, 3));
    // Cancelling the panel keeps MatchPos at 5, the match that was offered but not replaced, so
    // find next goes on from 6 and reaches the third word at offset 8.
    findNext();
    EXPECT_EQ(selection(), Sel(8, 3));
}

TEST_F(Search, YesInsertsTheClipboardAsItIsNowInPlaceOfTheSelectionAsItIsNow)
{
    document("cat cat");
    replace("cat", "dog", How::Confirm);
    clipboard.setText("cow"); // copied while the panel waits
    text.setSelStart(3);      // and the user moved the selection
    text.setSelLength(1);
    // The selection is now the space at offset 3. Yes puts "cow" in its place, and the first
    // "cat", the match that was offered, stays in the text.
    editor->Cde_Oui_Click();
    EXPECT_EQ(text.text(), "catcowcat");
    // Resumes one after the last match, in the text as it now is.
    EXPECT_EQ(selection(), Sel(6, 3));
}

TEST_F(Search, AfterACancelledSearchDialogTheRestIsReplacedWithoutAsking)
{
    document("cat cat cat");
    replace("cat", "dog", How::Confirm);
    // Cancelling the search dialog writes 0 to DialogAccepted, the value the replace dialog leaves
    // for replacing all, so the next Yes carries on without the panel.
    findCancelled();
    EXPECT_EQ(state().DialogAccepted, 0);
    EXPECT_TRUE(panelShown());
    editor->Cde_Oui_Click();
    EXPECT_EQ(text.text(), "dog dog dog");
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(shown(), QStringList{ReplaceDone});
}

TEST_F(Search, ResumingWithoutAskingEndsEvenWhereThePassesWouldNot)
{
    document("a a");
    replace("a", "ba", How::Confirm);
    findCancelled();
    // Yes gives "ba a" with MatchPos 1. The next search starts at 2, on the inserted a, and gives
    // "bba a". From there it resumes after the inserted text, at 4, and replaces the last a, at 5.
    editor->Cde_Oui_Click();
    // The first pass after Oui starts inside its replacement, as a pass
    // after a replacement does; from there on each pass resumes after what
    // it inserted.
    EXPECT_EQ(text.text(), "bba ba");
    EXPECT_EQ(shown(), QStringList{ReplaceDone});
}

TEST_F(Search, ANewReplaceWhileThePanelWaitsStartsFromTheBeginningWithThePanelShown)
{
    document("one two one");
    replace("one", "1", How::Confirm);
    editor->Cde_Non_Click();
    EXPECT_EQ(selection(), Sel(8, 3));
    // MatchPos is 9 at this point. The three o's are at 1, 7 and 9, so a run starting at 10 would
    // have replaced none of them.
    replace("o", "0", How::All);
    EXPECT_EQ(text.text(), "0ne tw0 0ne");
    EXPECT_TRUE(panelShown());
    // An answer now goes on with the new run's state: from MatchPos 0.
    replace("t", "T", How::Confirm);
    EXPECT_EQ(selection(), Sel(4, 1));
}

TEST_F(Search, CaseFlagIsReadAtEachPass)
{
    document("Cat cat");
    replace("cat", "dog", How::Confirm, true);
    EXPECT_EQ(selection(), Sel(4, 3));
    editor->Cde_Annul_Click();
    state().CaseSensitive = 0;
    state().MatchPos = 0;
    // No changes nothing and only looks for the next match after MatchPos. With both fields reset
    // by hand it starts at 1, ignores case, and takes the capitalised word passed over before.
    editor->Cde_Non_Click();
    EXPECT_EQ(selection(), Sel(0, 3));
}

TEST_F(Search, ACancelledReplaceDialogDoesNothing)
{
    document("cat");
    // An arbitrary position other than 0, to show that the reset to the beginning happens only
    // once the dialog is accepted.
    state().MatchPos = 3;
    replace("cat", "dog", How::Cancel);
    EXPECT_EQ(state().MatchPos, 3);
    EXPECT_EQ(text.text(), "cat");
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_NE(clipboard.getText(), "dog");
}

// Through a text of gigabytes a search takes seconds: the hourglass shows
// while the text is read, and the arrow is back before any message or the
// panel's wait.
TEST_F(Search, TheHourglassShowsWhileTheTextIsSearchedAndNeverOverAMessageOrThePanel)
{
    const struct {
        const char *name;
        std::function<void()> act;
    } commands[] = {
        {"find, found", [this] { find("b"); }},
        {"find, not found", [this] { find("zz"); }},
        {"find next to the end",
         [this] {
             find("b");
             findNext();
             findNext();
         }},
        {"replace all", [this] { replace("b", "c", How::All); }},
        {"replace, one at a time", [this] { replace("b", "c", How::Confirm); }},
    };
    for (const auto &command : commands) {
        SCOPED_TRACE(command.name);
        document("ab ab");
        std::vector<int> atReads, atMessages;
        // Hooked up after document(), so only what the command itself does is recorded.
        text.onRead = [&] { atReads.push_back(screen.pointer); };
        messages.onShow = [&] { atMessages.push_back(screen.pointer); };
        command.act();
        // Both hooks refer to vectors local to this turn of the loop, so they are removed before
        // the vectors go.
        text.onRead = nullptr;
        messages.onShow = nullptr;
        // The comparison below would also hold for an empty list, so at least one read is required
        // first. Messages may be missing: a find that succeeds shows none.
        ASSERT_FALSE(atReads.empty());
        EXPECT_EQ(atReads, std::vector<int>(atReads.size(), pointer::Hourglass));
        EXPECT_EQ(atMessages, std::vector<int>(atMessages.size(), pointer::Default));
        EXPECT_EQ(screen.pointer, pointer::Default);
    }
}

// --- Moving the panel ------------------------------------------------------

TEST_F(Search, APressBeginsADragAndTheDropPlacesThePanelLessTheGrabPoint)
{
    struct Row {
        const char *name;
        bool byStrip;
        double pressX, pressY, dropX, dropY, left, top;
    };
    // The new corner is the drop point less the press point: 2000 - 300 = 1700 and 1500 - 200 =
    // 1300. Nothing is clamped, so the last row ends at negative coordinates.
    const Row rows[] = {
        {"by the surface", false, 300, 200, 2000, 1500, 1700, 1300},
        {"by the strip", true, 300, 200, 2000, 1500, 1700, 1300},
        {"partly outside the window", false, 3000, 600, 100, 50, -2900, -550},
    };
    for (const Row &r : rows) {
        // A new panel for each row sets the drag and front counters back, so each count below
        // belongs to one drag.
        window.panel = FakePanel();
        window.panel.visible = true;
        if (r.byStrip)
            editor->SSPanel2_MouseDown(r.pressX, r.pressY);
        else
            editor->Image1_MouseDown(r.pressX, r.pressY);
        EXPECT_EQ(window.panel.dragCount, 1) << r.name;
        EXPECT_EQ(editor->fields().DragX, r.pressX) << r.name;
        EXPECT_EQ(editor->fields().DragY, r.pressY) << r.name;
        // The drop names Image1 for a drag begun on the strip too. The grab point reaches this
        // call through DragX and DragY, which both kinds of press fill.
        editor->textDragDrop(control::Image1, r.dropX, r.dropY);
        EXPECT_EQ(window.panel.leftTwips, r.left) << r.name;
        EXPECT_EQ(window.panel.topTwips, r.top) << r.name;
        EXPECT_TRUE(window.panel.visible) << r.name;
        EXPECT_EQ(window.panel.frontCount, 1) << r.name;
    }
}

} // namespace
} // namespace vell
