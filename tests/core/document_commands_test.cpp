// New, Quit and closing the main window, on the doubles.

#include "CoreFixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace vell {
namespace {

// How the save that may follow the question is scripted to end. NotAsked means no reply is queued
// for the save dialog.
enum class SaveOutcome { NotAsked, Saved, DialogCancelled, WriteFails };

const char *name(SaveOutcome o)
{
    switch (o) {
    case SaveOutcome::NotAsked: return "no save";
    case SaveOutcome::Saved: return "saved";
    case SaveOutcome::DialogCancelled: return "save dialog cancelled";
    case SaveOutcome::WriteFails: return "save fails";
    }
    // Reached only by a value outside the enum; with no default case above, a compiler can warn
    // when an outcome is added without a name.
    return "";
}

// Each table row runs in the same order: prepare sets the document, the test queues the answer,
// scriptSave queues the dialog's reply, the command runs, and questions() tells what was asked.
class DocumentCommands : public CoreFixture {
protected:
    DocumentCommands()
    {
        // Set before the load step, because the Quit test looks for the settings file in this
        // folder.
        process.env["windir"] = "/win";
        fileSystem.folders = {"/win", "/home/user"};
        // As the real window does: unloading runs the unload step.
        window.onUnload = [this] { editor->Form_Unload(); };
        load();
    }

    // A modified document, or one just saved.
    void prepare(bool modified)
    {
        // Typing goes through the text control as a user's would, which also gives the document
        // its "texte.txt" path.
        editor->ResetDocument();
        for (QChar c : QStringLiteral("brouillon"))
            text.typeChar(c.unicode());
        // Set after the typing, so that the unmodified case still holds text and only the flag
        // differs.
        state().Modified = modified ? 1 : 0;
        // What an earlier row left is removed: the boxes it showed, the file it saved and the
        // rename failure it set would otherwise count for this one.
        messages.shown.clear();
        dialogs.shown.clear();
        fileSystem.files.remove("/home/user/doc.txt");
        fileSystem.renameFailure = 0;
    }

    // Call it after prepare, which resets renameFailure and would undo the WriteFails case.
    void scriptSave(SaveOutcome outcome)
    {
        switch (outcome) {
        case SaveOutcome::NotAsked: break;
        case SaveOutcome::Saved: dialogs.replies.push_back(FakeDialogs::chooseFile("/home/user/doc.txt")); break;
        case SaveOutcome::DialogCancelled: dialogs.replies.push_back(FakeDialogs::cancel()); break;
        // The user does choose a file here; the failure comes later, at the rename, so doc.txt
        // must not appear.
        case SaveOutcome::WriteFails:
            fileSystem.renameFailure = 61;
            dialogs.replies.push_back(FakeDialogs::chooseFile("/home/user/doc.txt"));
            break;
        }
    }

    // Picks out only the question about saving, so that another box, such as one reporting a
    // failed save, doesn't change the count. Style and title are checked on the way.
    QStringList questions() const
    {
        QStringList q;
        for (const ShownMessage &m : messages.shown) {
            if (m.message == QLatin1String("Enregistrer maintenant ?")) {
                EXPECT_EQ(m.style, 35);
                EXPECT_EQ(m.title, "Vell Editor");
                q << m.message;
            }
        }
        return q;
    }
};

// One path through the question. For example, {true, Yes, WriteFails, false} is a modified
// document answered Yes whose save fails, so the text must stay. After Yes, only a completed save
// lets the command go on.
struct Row {
    bool modified;
    std::optional<int> answer; // none: no question expected
    SaveOutcome save;
    bool goesOn; // the document is dropped (New) or the window unloads (Quit, close)
};

// The same table holds for New, Quit and the close box.
const Row rows[] = {
    {false, {}, SaveOutcome::NotAsked, true},
    {true, msgbox::Yes, SaveOutcome::Saved, true},
    {true, msgbox::Yes, SaveOutcome::DialogCancelled, false},
    {true, msgbox::Yes, SaveOutcome::WriteFails, false},
    {true, msgbox::No, SaveOutcome::NotAsked, true},
    {true, msgbox::Cancel, SaveOutcome::NotAsked, false},
    {true, 0, SaveOutcome::NotAsked, false}, // the box closed
};

// Labels a failed check with its row, since all rows run inside one test.
std::string rowName(const Row &r)
{
    return std::string(r.modified ? "modified" : "unmodified") + ", answer " +
           (r.answer ? std::to_string(*r.answer) : "none") + ", " + name(r.save);
}

TEST_F(DocumentCommands, NewAsksForAModifiedDocumentAndEmptiesIt)
{
    for (const Row &r : rows) {
        prepare(r.modified);
        if (r.answer)
            messages.answers = {*r.answer};
        scriptSave(r.save);
        editor->click(MenuItem::M10);

        EXPECT_EQ(questions().size(), r.answer ? 1 : 0) << rowName(r);
        // value() gives an empty array for a missing file, so rows without a completed save expect
        // just that.
        EXPECT_EQ(fileSystem.files.value("/home/user/doc.txt"),
                  r.save == SaveOutcome::Saved ? QByteArray("brouillon") : QByteArray())
            << rowName(r);
        if (r.goesOn) {
            EXPECT_EQ(text.text(), "") << rowName(r);
            EXPECT_EQ(state().CurrentPath, "") << rowName(r);
            EXPECT_EQ(state().Modified, 0) << rowName(r);
            EXPECT_EQ(window.caption(), "Vell Editor") << rowName(r);
        } else {
            EXPECT_EQ(text.text(), "brouillon") << rowName(r);
            EXPECT_EQ(state().Modified, 1) << rowName(r);
            // The path is still the one typing gave, even in the row where a file was chosen and
            // the write then failed.
            EXPECT_EQ(state().CurrentPath, "texte.txt") << rowName(r);
        }
        EXPECT_EQ(window.unloadCount, 0) << rowName(r);
    }
}

// Quit answered Yes unloads once the save has completed, so the settings
// file is written as on every other way out.
TEST_F(DocumentCommands, QuitUnloadsUnlessCancelledOrTheSaveDidNotHappen)
{
    for (const Row &r : rows) {
        // A fresh window for each row: an unloaded one stays unloaded.
        window.unloadCount = 0;
        // The assignment destroys the previous editor, so the text control must be given the new
        // one before prepare types into it. The window's unload step looks up the editor when it
        // runs and so reaches the new one.
        editor = std::make_unique<Editeur>(platform());
        text.setEvents(editor.get());
        load();
        prepare(r.modified);
        // Removed just before the command, so that finding it afterwards proves this row's unload
        // wrote it.
        fileSystem.files.remove("/win/VellEdit.INI");
        if (r.answer)
            messages.answers = {*r.answer};
        scriptSave(r.save);
        editor->click(MenuItem::M13);

        EXPECT_EQ(questions().size(), r.answer ? 1 : 0) << rowName(r);
        EXPECT_EQ(window.unloadCount, r.goesOn ? 1 : 0) << rowName(r);
        EXPECT_EQ(editor->unloaded(), r.goesOn) << rowName(r);
        EXPECT_EQ(fileSystem.files.contains("/win/VellEdit.INI"), r.goesOn) << rowName(r);
        EXPECT_EQ(fileSystem.files.value("/home/user/doc.txt"),
                  r.save == SaveOutcome::Saved ? QByteArray("brouillon") : QByteArray())
            << rowName(r);
        // Only the rows that stay are checked for their text; after an unload the document no
        // longer matters.
        if (!r.goesOn) {
            EXPECT_EQ(text.text(), "brouillon") << rowName(r);
        }
    }
}

// The close box, the system menu and the desktop ask as Quit does.
TEST_F(DocumentCommands, ClosingTheWindowAsksAsQuitDoes)
{
    // One editor serves all the rows, unlike in the Quit test, because the query leaves it loaded.
    for (const Row &r : rows) {
        prepare(r.modified);
        if (r.answer)
            messages.answers = {*r.answer};
        scriptSave(r.save);
        // True means the window must stay open, the opposite of goesOn. A Yes saves within this
        // call, before it returns.
        const bool keepOpen = editor->Form_QueryUnload();

        EXPECT_EQ(keepOpen, !r.goesOn) << rowName(r);
        EXPECT_EQ(questions().size(), r.answer ? 1 : 0) << rowName(r);
        EXPECT_EQ(fileSystem.files.value("/home/user/doc.txt"),
                  r.save == SaveOutcome::Saved ? QByteArray("brouillon") : QByteArray())
            << rowName(r);
        // Asking unloads nothing: the window does that once it may close.
        EXPECT_EQ(window.unloadCount, 0) << rowName(r);
        EXPECT_FALSE(editor->unloaded()) << rowName(r);
    }
}

TEST_F(DocumentCommands, NewAnsweredYesSavesWithTheProposedName)
{
    prepare(true);
    messages.answers = {msgbox::Yes};
    // Accepts the dialog as it stands, so the properties recorded below are the ones the editor
    // proposed.
    dialogs.replies.push_back(FakeDialogs::accept());
    process.cwd = "/home/user";
    editor->click(MenuItem::M10);
    // An ASSERT, because the next lines index the first dialog and must not run without one.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].properties.FileName, "texte.txt");
    EXPECT_EQ(dialogs.shown[0].properties.InitDir, "/home/user");
}

TEST_F(DocumentCommands, NewClearsAnAbandonedSaveBeforeItStarts)
{
    prepare(false);
    // Set by hand on an unmodified document: no question and no save take place, so New itself has
    // to clear the flag.
    state().SaveAbandoned = 1;
    editor->click(MenuItem::M10);
    EXPECT_EQ(state().SaveAbandoned, 0);
    EXPECT_EQ(text.text(), "");
}

TEST_F(DocumentCommands, NewKeepsTheSearchState)
{
    prepare(false);
    state().SearchText = "mot";
    // A position past the nine letters, and past the emptied text: New leaves it as it is, so code
    // that uses it can't assume it lies within the text.
    state().MatchPos = 12;
    editor->click(MenuItem::M10);
    EXPECT_EQ(state().SearchText, "mot");
    EXPECT_EQ(state().MatchPos, 12);
}

} // namespace
} // namespace vell
