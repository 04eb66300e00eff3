// Find, replace and the confirmation panel in the real main window over the
// real text area, offscreen, through the real dialogs.

#include "editor/Editeur.h"
#include "textarea/qt/QtTextControl.h"
#include "windows/ConfirmPanel.h"
#include "windows/MainWindow.h"
#include "windows/QtTwips.h"

#include "RealWindowEditor.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRubberBand>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace vell {
namespace {

// Runs the find and replace commands of the real main window and checks what they leave in the
// text, the selection, the messages, the clipboard and the panel. The fixture's base supplies the
// window, text area, editor and recorded messages the tests work on; the constructor loads the
// editor, then places and shows the window. A command opens a modal dialog and returns only once
// that closes, so a test arms whenDialogShows first and triggers the menu action after.
class SearchWindow : public ::testing::Test, protected RealWindowEditor {
protected:
    SearchWindow()
    {
        editor->Form_Load();
        window.placeInitially();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Plays the dialog the next command shows, from inside its loop.
    void whenDialogShows(std::function<void(QWidget *)> play)
    {
        // A zero timer fires at the first turn of the event loop, which here is the dialog's own,
        // entered by trigger(). Arming it after trigger() would be too late, since that call waits
        // for the dialog to close.
        QTimer::singleShot(0, [play] {
            QWidget *modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            play(modal);
        });
    }
    static void type(QWidget *dialog, const char *box, const QString &typed)
    {
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QLatin1String(box)), typed);
    }
    static void press(QWidget *dialog, const char *button)
    {
        QTest::mouseClick(dialog->findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
    }
    void replace(const QString &sought, const QString &by, const char *button)
    {
        whenDialogShows([=](QWidget *d) {
            type(d, "Texte1", sought);
            type(d, "Texte2", by);
            press(d, button);
        });
        window.action(MenuItem::M26)->trigger();
    }

    std::pair<std::int64_t, std::int64_t> selection() const { return {text.selStart(), text.selLength()}; }
};

using Sel = std::pair<std::int64_t, std::int64_t>;

TEST_F(SearchWindow, FindSelectsInTheTextAreaAndF3GoesOn)
{
    // The three matches start at units 3, 10 and 17: CR LF takes 6 and 7, and the 😀 takes 14 and
    // 15.
    text.setText(QStringLiteral("Un été\r\nL'ÉTÉ 😀 été"));
    whenDialogShows([](QWidget *d) {
        EXPECT_EQ(d->objectName(), "edrech");
        // The matches below are "été", "ÉTÉ" and "été", so case is ignored for accented letters
        // too.
        type(d, "Texte1", QStringLiteral("ÉtÉ"));
        press(d, "Cde_Ok");
    });
    window.action(MenuItem::M24)->trigger();
    EXPECT_EQ(selection(), Sel(3, 3));
    EXPECT_EQ(text.selText(), "été");
    // F3 is sent as a real key, and Qt matches window shortcuts only in the active window.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(text.widget(), Qt::Key_F3);
    EXPECT_EQ(selection(), Sel(10, 3));
    window.action(MenuItem::M25)->trigger();
    EXPECT_EQ(text.selText(), "été"); // after the pair: positions count UTF-16 units
    EXPECT_EQ(selection(), Sel(17, 3));
    window.action(MenuItem::M25)->trigger();
    EXPECT_EQ(messages.messages(), QStringList{"Recherche terminée."});
}

TEST_F(SearchWindow, ReplaceAllChangesTheTextInOneUndoStep)
{
    const QString before = QStringLiteral("abc ABC aBc\nabc");
    text.setText(before);
    editor->state().CurrentPath = QStringLiteral("/tmp/x.txt");
    editor->state().Modified = 0;
    replace(QStringLiteral("abc"), QStringLiteral("xyz"), "cde_tout");
    EXPECT_EQ(text.text(), "xyz xyz xyz\nxyz");
    EXPECT_EQ(messages.messages(), QStringList{"Fin de recherche."});
    EXPECT_EQ(editor->state().Modified, 1);
    // The caret ends after the last replacement: 11 units, the line feed and 3 more make 15.
    EXPECT_EQ(selection(), Sel(15, 0));
    EXPECT_EQ(clipboard.getText(), "xyz");
    auto *scintilla = text.widget();
    QTest::keyClick(scintilla, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text.text(), before);
}

// A line of more than 4 KiB is shown in rows of 128 bytes: matches that
// straddle a row's end are found, selected and replaced like any other.
TEST_F(SearchWindow, FindAndReplaceAllWorkAcrossTheRowsOfALongLine)
{
    QString line(20000, 'a');
    // A run of one letter is cut every 128 bytes: these straddle cuts.
    const qsizetype at[] = {125, 2 * 128 - 2, 10000, 19995};
    // Five letters replace five, so the length stays 20000 and the later places do not shift. The
    // match at 125 covers 125 to 129, across the cut at 128; the one at 254 crosses 256.
    for (const qsizetype k : at)
        line.replace(k, 5, QStringLiteral("cible"));
    text.setText(line);
    auto *scintilla = static_cast<QsciScintilla *>(text.widget());
    // 20000 bytes in rows of 128 make about 157 rows; without the cutting there would be one line
    // and the test would prove nothing.
    ASSERT_GT(scintilla->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT), 100);

    whenDialogShows([](QWidget *d) {
        type(d, "Texte1", QStringLiteral("cible"));
        press(d, "Cde_Ok");
    });
    window.action(MenuItem::M24)->trigger();
    EXPECT_EQ(selection(), Sel(at[0], 5));
    EXPECT_EQ(text.selText(), "cible");
    for (std::size_t k = 1; k < std::size(at); ++k) {
        window.action(MenuItem::M25)->trigger();
        EXPECT_EQ(selection(), Sel(at[k], 5));
        EXPECT_EQ(text.selText(), "cible");
    }

    // The searches left the selection on the last match, so the caret goes back to the start
    // before the replacement.
    text.setSelStart(0);
    replace(QStringLiteral("cible"), QStringLiteral("trouve"), "cde_tout");
    EXPECT_EQ(text.text(), QString(line).replace(QStringLiteral("cible"), QStringLiteral("trouve")));
    QTest::keyClick(scintilla, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text.text(), line);
}

TEST_F(SearchWindow, ThePanelAsksOverTheTextAreaAndItsButtonsAnswer)
{
    text.setText(QStringLiteral("chat chat chat"));
    replace(QStringLiteral("chat"), QStringLiteral("chien"), "cde_verif");
    ConfirmPanel *panel = window.panel();
    EXPECT_TRUE(panel->isVisible());
    // Qt keeps sibling widgets in stacking order, so the last child is the one drawn on top.
    EXPECT_EQ(panel->parentWidget()->children().last(), panel) << "in front of the text area";
    EXPECT_EQ(selection(), Sel(0, 4));
    // Oui replaces the match at 0 and goes to the next. "chien" is one letter longer than "chat",
    // so that one now starts at 6 instead of 5.
    QTest::mouseClick(panel->Cde_Oui, Qt::LeftButton);
    EXPECT_EQ(text.text(), "chien chat chat");
    EXPECT_EQ(selection(), Sel(6, 4));
    EXPECT_TRUE(panel->isVisible());
    QTest::mouseClick(panel->Cde_Non, Qt::LeftButton);
    EXPECT_EQ(selection(), Sel(11, 4));
    QTest::mouseClick(panel->Cde_Annul, Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(text.text(), "chien chat chat");
}

TEST_F(SearchWindow, ThePanelFollowsTheTextAreaInTheTabOrder)
{
    QWidget *w = text.widget();
    QStringList order;
    for (int i = 0; i < 3; ++i) {
        // The focus chain also holds widgets that Tab does not stop at, so those are stepped over
        // before a name is taken.
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        order << w->objectName();
    }
    EXPECT_EQ(order, (QStringList{"Cde_Oui", "Cde_Non", "Cde_Annul"}));
}

TEST_F(SearchWindow, DraggedByItsStripOntoTheTextItLands45TwipsOff)
{
    text.setText(QStringLiteral("chat"));
    replace(QStringLiteral("chat"), QStringLiteral("chien"), "cde_verif");
    ConfirmPanel *panel = window.panel();
    ASSERT_TRUE(panel->isVisible());
    const QPoint grab(30, 8); // inside the strip
    QTest::mousePress(panel->SSPanel2, Qt::LeftButton, {}, grab);
    EXPECT_TRUE(panel->outline()->isVisible());
    const QPoint drop(60, 50); // inside the text area
    // The strip keeps the mouse from the press to the release, so the drop point is turned into
    // the strip's own coordinates, even where it lies outside the strip.
    const QPoint at = panel->SSPanel2->mapFromGlobal(text.widget()->mapToGlobal(drop));
    QTest::mouseMove(panel->SSPanel2, at);
    QTest::mouseRelease(panel->SSPanel2, Qt::LeftButton, {}, at);
    EXPECT_FALSE(panel->outline()->isVisible());
    EXPECT_TRUE(panel->isVisible());
    // The grabbed point would stand under the pointer at drop - (grab + strip
    // place); it lands the strip's 45 twips further right and down.
    const QPoint underPointer = drop - (grab + panel->SSPanel2->pos());
    // 45 twips are 3 pixels at 96 dots per inch, and a pixel either way is left for rounding.
    EXPECT_NEAR(panel->x() - underPointer.x(), px(45, panel), 1);
    EXPECT_NEAR(panel->y() - underPointer.y(), px(45, panel), 1);
    // It still answers where it now stands.
    QTest::mouseClick(panel->Cde_Oui, Qt::LeftButton);
    EXPECT_EQ(text.text(), "chien");
}

} // namespace
} // namespace vell
