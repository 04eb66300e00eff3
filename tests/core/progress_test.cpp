// Long work tells its progress and stops when the user asks: open, save,
// find, replace all, print and the recovered text's rebuild, each stopped
// part-way, leave everything as it was before the command and say nothing.

#include "CoreFixture.h"

#include "codecs/Windows1252.h"
#include "journal/Journal.h"
#include "search/SearchDialogLogic.h"

#include <gtest/gtest.h>

#include <functional>

namespace vell {
namespace {

using Work = FakeWorkProgress::Work;

// The user stops the work once it is past `share` of its whole.
std::function<bool(const Work &)> pastShare(double share)
{
    return [share](const Work &w) { return w.total > 0 && double(w.values.back()) > share * double(w.total); };
}

bool grows(const Work &w)
{
    for (std::size_t k = 1; k < w.values.size(); ++k)
        if (w.values[k] < w.values[k - 1])
            return false;
    return w.values.size() >= 2 && w.values.back() > w.values.front();
}

class Progress : public CoreFixture {
protected:
    Progress()
    {
        process.env["windir"] = "/win";
        fileSystem.folders.insert("/win");
        fileSystem.folders.insert("/home/user");
        load();
    }

    // Lines of Windows-1252 text, some megabytes of them.
    static QByteArray lines(qsizetype size)
    {
        const QByteArray line = "Le vieux port dormait sous la brume \xe9t\xe9 comme hiver.\r\n";
        QByteArray bytes;
        bytes.reserve(size + line.size());
        while (bytes.size() < size)
            bytes += line;
        return bytes;
    }

    void openFromMenu(const QString &path)
    {
        dialogs.replies.push_back(FakeDialogs::chooseFile(path));
        editor->click(MenuItem::M11);
    }

    void saveAs(const QString &path)
    {
        dialogs.replies.push_back(FakeDialogs::chooseFile(path));
        editor->click(MenuItem::M12);
    }

    // A UTF-8 document opened, changed, with a selection.
    void documentToKeep()
    {
        fileSystem.put("/home/user/avant.txt", "d\xc3\xa9j\xc3\xa0 l\xc3\xa0");
        state().Modified = 0;
        openFromMenu("/home/user/avant.txt");
        ASSERT_EQ(state().characterSet, CharacterSet::Utf8);
        text.setSelStart(6);
        text.typeChar(u'!');
        text.setSelStart(1);
        text.setSelLength(3);
        messages.shown.clear();
        screen.history.clear();
    }

    struct Snapshot {
        QString text;
        std::int64_t selStart;
        std::int64_t selLength;
        QString path;
        std::int16_t modified;
        CharacterSet characterSet;
        QString caption;
        QMap<MenuItem, bool> menus;
        bool operator==(const Snapshot &) const = default;
    };
    Snapshot snapshot() const
    {
        return {text.text(),      text.selStart(),      text.selLength(), state().CurrentPath,
                state().Modified, state().characterSet, window.caption(), window.enabled};
    }
    const EditorState &state() const { return editor->state(); }
    using CoreFixture::state;

    const Work &lastWork() const { return progress.works.back(); }
};

// Stopped in the first pass (the survey), in the load proper, or while the
// text area waits for its own thread, the open keeps the text, its caret
// and selection, its undo step, its name, its flag and its character set.
TEST_F(Progress, AStoppedOpenKeepsTheDocumentAsItWas)
{
    fileSystem.put("/home/user/lettre.txt", lines(3 << 20));
    struct Row {
        const char *name;
        std::function<bool(const Work &)> when;
    };
    text.waitsAfterEachChunk = true;
    for (const Row &row : {Row{"in the survey", [](const Work &) { return true; }}, Row{"in the load", pastShare(0.6)},
                           Row{"in the text area's wait", [this](const Work &) { return text.waitingNow; }}}) {
        SCOPED_TRACE(row.name);
        documentToKeep();
        const Snapshot before = snapshot();
        progress.works.clear();
        progress.cancelWhen = row.when;
        messages.answers = {msgbox::No}; // the changes may go
        openFromMenu("/home/user/lettre.txt");
        progress.cancelWhen = nullptr;

        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(messages.messages(), QStringList{QStringLiteral("Enregistrer maintenant ?")});
        EXPECT_EQ(screen.pointer, pointer::Default);
        ASSERT_EQ(progress.works.size(), 1u);
        EXPECT_EQ(lastWork().what, QStringLiteral("Ouverture de « lettre.txt »..."));
        EXPECT_TRUE(lastWork().cancelled);
        EXPECT_TRUE(lastWork().ended);
        EXPECT_EQ(progress.open, 0);
        ASSERT_TRUE(text.undo()); // the typed "!" is still the last step
        EXPECT_EQ(text.text(), QString::fromUtf8("d\xc3\xa9j\xc3\xa0 l\xc3\xa0"));
    }
}

TEST_F(Progress, AnOpenRunToItsEndToldItsProgressUpToTheWhole)
{
    const QByteArray bytes = lines(3 << 20);
    fileSystem.put("/home/user/lettre.txt", bytes);
    openFromMenu("/home/user/lettre.txt");
    EXPECT_EQ(text.text(), cp1252::decode(bytes));
    ASSERT_EQ(progress.works.size(), 1u);
    EXPECT_TRUE(grows(lastWork()));
    EXPECT_LE(lastWork().values.back(), lastWork().total);
    EXPECT_GT(lastWork().values.back(), lastWork().total * 9 / 10);
    EXPECT_TRUE(lastWork().ended);
}

// The command line's load, stopped, leaves the empty start document.
TEST_F(Progress, AStoppedCommandLineLoadLeavesTheStartDocument)
{
    fileSystem.put("/home/user/lettre.txt", lines(3 << 20));
    progress.cancelWhen = pastShare(0.5);
    editor->OpenCommandLineFile(QStringLiteral("/home/user/lettre.txt"));
    EXPECT_EQ(text.text(), QString());
    EXPECT_EQ(state().CurrentPath, QString());
    EXPECT_EQ(window.caption(), QStringLiteral("Vell Editor"));
    EXPECT_TRUE(messages.shown.empty());
}

// A stopped save leaves the file and no other behind, counts as not saved
// (New then keeps the text) and says nothing.
TEST_F(Progress, AStoppedSaveLeavesTheFileAndStopsNew)
{
    QString big(9 << 20, QLatin1Char('a'));
    text.setText(big);
    state().CurrentPath = QStringLiteral("/home/user/cible.txt");
    state().Modified = 1;
    window.setCaption(QStringLiteral("Vell Editor - /HOME/USER/CIBLE.TXT"));
    fileSystem.put("/home/user/cible.txt", "ancien contenu\n");
    const Snapshot before = snapshot();
    progress.cancelWhen = pastShare(0.3);

    saveAs(QStringLiteral("/home/user/cible.txt"));
    EXPECT_EQ(fileSystem.files.value("/home/user/cible.txt"), QByteArray("ancien contenu\n"));
    EXPECT_TRUE(fileSystem.replaced.empty());
    EXPECT_EQ(state().SaveAbandoned, 1);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(lastWork().what, QStringLiteral("Enregistrement..."));
    EXPECT_TRUE(lastWork().cancelled);

    // New: Yes to saving, the save stopped again: the text stays.
    messages.answers = {msgbox::Yes};
    dialogs.replies.push_back(FakeDialogs::chooseFile(QStringLiteral("/home/user/cible.txt")));
    editor->click(MenuItem::M10);
    EXPECT_EQ(text.text(), big);
    EXPECT_EQ(state().Modified, 1);
    EXPECT_EQ(messages.messages(), QStringList{QStringLiteral("Enregistrer maintenant ?")});
    EXPECT_EQ(fileSystem.files.value("/home/user/cible.txt"), QByteArray("ancien contenu\n"));
}

// A save run to its end tells the characters read, up to the whole, in
// either character set.
TEST_F(Progress, ASaveToldItsProgressUpToTheWhole)
{
    for (CharacterSet set : {CharacterSet::Windows1252, CharacterSet::Utf8}) {
        progress.works.clear();
        // A pair where Windows-1252 cannot hold it.
        const QString big = QString(5 << 20, QChar(0x00E9)) +
                            (set == CharacterSet::Utf8 ? QStringLiteral("\U0001F600") : QString()) +
                            QStringLiteral(" fin");
        text.setText(big);
        state().characterSet = set;
        saveAs(QStringLiteral("/home/user/copie.txt"));
        ASSERT_FALSE(progress.works.empty());
        const Work &w = progress.works.front();
        EXPECT_TRUE(grows(w));
        EXPECT_EQ(w.values.back(), big.size());
        EXPECT_EQ(w.total, big.size());
        EXPECT_EQ(fileSystem.files.value("/home/user/copie.txt"),
                  set == CharacterSet::Utf8 ? big.toUtf8() : cp1252::encode(big));
    }
}

class ProgressSearch : public Progress {
protected:
    void find(const QString &typed)
    {
        window.onSearchDialog = [this, typed] { edrech(state()).Cde_Ok_Click(typed); };
        editor->M24_Click();
    }
    void replaceAll(const QString &sought, const QString &by)
    {
        window.onReplaceDialog = [=, this] {
            edrempl dialog(state());
            dialog.Form_Load();
            dialog.cde_tout_Click(sought, by);
        };
        editor->M26_Click();
    }
};

// Find and find next stopped far from the caret leave the selection and
// the place find next would go on from, and say nothing.
TEST_F(ProgressSearch, AStoppedFindLeavesTheSelectionAndSaysNothing)
{
    text.setText(QString(12 << 20, QLatin1Char('x')) + QStringLiteral("cible"));
    state().Modified = 0;
    find(QStringLiteral("cible"));
    ASSERT_EQ(state().MatchPos, (12 << 20) + 1);
    text.setSelStart(5);
    text.setSelLength(2);
    state().MatchPos = 4;
    const Snapshot before = snapshot();
    for (const bool next : {false, true}) {
        SCOPED_TRACE(next ? "find next" : "find");
        progress.works.clear();
        progress.cancelWhen = pastShare(0.3);
        if (next)
            editor->M25_Click();
        else
            find(QStringLiteral("cible"));
        progress.cancelWhen = nullptr;
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(state().MatchPos, 4);
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_EQ(lastWork().what, QStringLiteral("Recherche..."));
        EXPECT_TRUE(lastWork().cancelled);
        EXPECT_EQ(screen.pointer, pointer::Default);
    }
}

// Replace all stopped in its search, in its read or in its passes changes
// nothing, leaves nothing to undo and says nothing.
TEST_F(ProgressSearch, AStoppedReplaceAllLeavesTheTextUnchanged)
{
    QString original;
    for (int k = 0; k < 300000; ++k)
        original += QStringLiteral("un mot, ");
    original = QString(2 << 20, QLatin1Char('x')) + original;
    for (const double share : {0.2, 0.6, 0.9}) {
        SCOPED_TRACE(share);
        text.setText(original);
        text.setSelStart(3);
        state().Modified = 0;
        const Snapshot before = snapshot();
        progress.works.clear();
        progress.cancelWhen = pastShare(share);
        replaceAll(QStringLiteral("mot"), QStringLiteral("MOT"));
        progress.cancelWhen = nullptr;
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_FALSE(window.panel.visible);
        ASSERT_FALSE(progress.works.empty());
        EXPECT_EQ(lastWork().what, QStringLiteral("Remplacement..."));
        EXPECT_TRUE(lastWork().cancelled);
        EXPECT_TRUE(text.undo()); // only the setText before
        EXPECT_FALSE(text.undo());
    }
}

TEST_F(ProgressSearch, ReplaceAllRunToItsEndIsUnchangedByTheProgress)
{
    QString original;
    for (int k = 0; k < 300000; ++k)
        original += QStringLiteral("un mot, ");
    text.setText(original);
    replaceAll(QStringLiteral("mot"), QStringLiteral("MOT"));
    QString expected = original;
    expected.replace(QStringLiteral("mot"), QStringLiteral("MOT"));
    EXPECT_EQ(text.text(), expected);
    ASSERT_FALSE(progress.works.empty());
    EXPECT_TRUE(grows(lastWork()));
}

// A print stopped part-way drops its document: nothing is sent.
TEST_F(Progress, AStoppedPrintDropsItsDocument)
{
    QString page;
    for (int k = 0; k < 20000; ++k)
        page += QStringLiteral("ligne %1\r\n").arg(k);
    text.setText(page);
    dialogs.replies.push_back([](CommonDialogProperties &p) {
        p.Copies = 2;
        return true;
    });
    progress.cancelWhen = pastShare(0.4);
    editor->M14_Click();
    ASSERT_FALSE(printer.calls.isEmpty());
    EXPECT_EQ(printer.calls.back(), QStringLiteral("AbortDoc"));
    EXPECT_FALSE(printer.calls.contains(QStringLiteral("EndDoc")));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(lastWork().what, QStringLiteral("Impression..."));
    EXPECT_EQ(screen.pointer, pointer::Default);
}

// Printed in pieces of whole lines, a text comes out as one printLine of
// it would: the pieces joined with the line end each one adds.
TEST_F(Progress, APrintInPiecesPrintsTheSameLines)
{
    QString page;
    for (int k = 0; k < 20000; ++k)
        page += k % 3 == 0   ? QStringLiteral("ligne %1\r\n").arg(k)
                : k % 3 == 1 ? QStringLiteral("ligne %1\n").arg(k)
                             : QStringLiteral("ligne %1\r").arg(k);
    text.setText(page);
    dialogs.replies.push_back([](CommonDialogProperties &p) {
        p.Copies = 1;
        return true;
    });
    editor->M14_Click();
    const auto lineEnds = [](QString s) {
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return s;
    };
    QString printed;
    int pieces = 0;
    for (const QString &call : printer.calls)
        if (call.startsWith(QStringLiteral("Print "))) {
            printed += call.mid(6) + QLatin1Char('\n');
            ++pieces;
        }
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(lineEnds(printed), lineEnds(page) + QLatin1Char('\n'));
    EXPECT_EQ(printer.calls.back(), QStringLiteral("EndDoc"));
    EXPECT_TRUE(grows(lastWork()));
}

// The recovered text's rebuild, stopped, keeps the journal for the next
// start and leaves the text empty, without a word.
TEST_F(Progress, AStoppedRebuildKeepsTheJournal)
{
    {
        FakeJournalStorage storage(journalDisk);
        journal::Journal earlier(storage, [] {});
        earlier.begin(journal::Origin::unnamed());
        earlier.record(0, 0, QString(3 << 20, QLatin1Char('z')));
        ASSERT_TRUE(earlier.diagnostics().flush());
        storage.kill();
    }
    FakeJournalStorage storage(journalDisk);
    FakeTextControl nextText;
    FakeWindow nextWindow;
    messages.shown.clear();
    messages.answers = {msgbox::Yes};
    progress.works.clear();
    progress.cancelWhen = [](const Work &) { return true; };
    auto next = std::make_unique<Editeur>(platformWith(nextText, nextWindow, {.journalStorage = &storage}));
    nextText.setEvents(next.get());
    next->Form_Load();
    nextText.setEvents(nullptr);
    next.reset();

    EXPECT_EQ(nextText.text(), QString());
    EXPECT_EQ(messages.messages(),
              QStringList{QStringLiteral("Un texte non enregistré a été retrouvé. Le récupérer ?")});
    ASSERT_EQ(progress.works.size(), 1u);
    EXPECT_EQ(progress.works[0].what, QStringLiteral("Récupération du texte..."));
    FakeJournalStorage later(journalDisk);
    EXPECT_EQ(later.takeAbandoned().size(), 1u);
}

} // namespace
} // namespace vell
