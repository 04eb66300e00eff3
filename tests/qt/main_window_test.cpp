// The real main window, about box and message box, offscreen.

#include "editor/Editeur.h"
#include "textarea/qt/QtTextControl.h"
#include "windows/AboutBox.h"
#include "windows/Artwork.h"
#include "windows/MainWindow.h"
#include "windows/QtMessageBox.h"
#include "windows/QtTwips.h"

#include "RealWindowEditor.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QTranslator>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace vell {
namespace {

// Checks the real Qt widgets against expected values: menus, window geometry, about box, message
// box answers and the application icon. The window tests take a window, a text area and an editor
// from RealWindowEditor, while the other tests build the object they measure. The menu table is
// walked in step with the menu bar, so its order matters as much as its contents. Message boxes
// block while shown, so answerBox queues the press first and collects what it saw before the box
// closes.
struct Row {
    const char *menu;
    const char *name;
    const char *caption;
    const char *shortcut;
    // State before Form_Load, which the table test doesn't call. Separator rows hold true here,
    // but it isn't compared for them.
    bool enabled;
};

// Screen order, separators included.
const Row menuRows[] = {
    {"&Fichier", "M10", "&Nouveau", "", true},
    {"&Fichier", "M11", "&Ouvrir...", "", true},
    {"&Fichier", "M12", "&Enregistrer...", "", false},
    {"&Fichier", "tiret1", "", "", true},
    {"&Fichier", "M14", "&Imprimer...", "", false},
    {"&Fichier", "M15", "&Choisir imprimante...", "", true},
    {"&Fichier", "tiret2", "", "", true},
    {"&Fichier", "M13", "&Quitter", "", true},
    {"&Editer", "M21", "Cou&per", "Ctrl+X", false},
    {"&Editer", "M22", "&Copier", "Ctrl+C", false},
    {"&Editer", "M23", "Co&ller", "Ctrl+V", true},
    {"&Editer", "tiret3", "", "", true},
    {"&Editer", "M24", "&Rechercher...", "", false},
    {"&Editer", "M25", "&Suivant", "F3", false},
    {"&Editer", "tiret4", "", "", true},
    {"&Editer", "M26", "Re&mplacer...", "", false},
    {"&Options", "M31", "&Police...", "Ctrl+P", true},
    {"&Options", "m32", "&Couleur de fond...", "", true},
    {"&?", "M41", "&A propos...", "", true},
};

class RealWindow : public ::testing::Test, protected RealWindowEditor {};

TEST_F(RealWindow, MenusAreAsTheTableSays)
{
    // This first pass is only for the count. The second one indexes menuRows without a bound, so a
    // surplus action has to stop the test here: with 19 rows, a twentieth action would read past
    // the end.
    std::vector<Row> seen;
    for (QAction *menuAction : window.menuBar()->actions()) {
        QMenu *menu = menuAction->menu();
        ASSERT_NE(menu, nullptr);
        for (QAction *a : menu->actions())
            seen.push_back({nullptr, nullptr, nullptr, nullptr, a->isEnabled()});
    }
    ASSERT_EQ(seen.size(), std::size(menuRows));
    size_t i = 0;
    for (QAction *menuAction : window.menuBar()->actions()) {
        for (QAction *a : menuAction->menu()->actions()) {
            // The index runs on across the menus and moves for separators too, before they are
            // skipped; otherwise every later row would be compared with the wrong action.
            const Row &row = menuRows[i++];
            SCOPED_TRACE(row.name);
            EXPECT_EQ(menuAction->text(), QString::fromUtf8(row.menu));
            EXPECT_EQ(a->objectName(), QLatin1String(row.name));
            if (a->isSeparator())
                continue;
            EXPECT_EQ(a->text(), QString::fromUtf8(row.caption));
            // An empty string parses to an empty sequence, so rows without a shortcut also check
            // that the action has none.
            EXPECT_EQ(a->shortcut(), QKeySequence::fromString(QLatin1String(row.shortcut)));
            EXPECT_EQ(a->isEnabled(), row.enabled);
        }
    }
}

TEST_F(RealWindow, TypingIntoTheRealTextAreaNamesTheDocument)
{
    editor->Form_Load();
    window.placeInitially();
    window.show();
    // The character is passed as the event's text, because that is what a text widget inserts; the
    // key code alone doesn't give it the é.
    QTest::sendKeyEvent(QTest::Press, text.widget(), Qt::Key_Eacute, QStringLiteral("é"), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, text.widget(), Qt::Key_Eacute, QStringLiteral("é"), Qt::NoModifier);
    EXPECT_EQ(text.text(), "é");
    EXPECT_EQ(window.windowTitle(), "Vell Editor - TEXTE.TXT");
    // Disabled in the table above: the first character typed is what enables it.
    EXPECT_TRUE(window.action(MenuItem::M26)->isEnabled());
    EXPECT_EQ(editor->state().Modified, 1);
}

TEST_F(RealWindow, OpensAtItsPlaceAndTheTextAreaFillsIt)
{
    window.placeInitially();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Lets events still pending after the exposure run before anything is measured.
    QTest::qWait(0);
    // The window answers in twips. At 96 dots per inch a pixel is 15 twips, so 7455 is 497 pixels
    // and the tolerance is one pixel.
    EXPECT_NEAR(window.width(), 7455, 15);
    EXPECT_NEAR(window.height(), 4830, 15);
    EXPECT_EQ(window.pos(), QPoint(px(3315, &window), px(2895, &window)));
    EXPECT_EQ(text.widget()->geometry(), window.centralWidget()->rect());
    window.resize(400, 300);
    // No turn of the event loop in between: the text area must already match the central widget
    // when resize() returns.
    EXPECT_EQ(text.widget()->geometry(), window.centralWidget()->rect());
}

TEST(AboutBoxLayout, ControlsStandWhereTheyShould)
{
    AboutBox box;
    EXPECT_EQ(box.windowTitle(), "A propos de Vell Editor");
    // At 96 dots per inch, 3435 by 3150 twips make 229 by 210 pixels. Going through px() keeps the
    // expectation right at another resolution.
    EXPECT_EQ(box.size(), QSize(px(3435, &box), px(3150, &box)));
    EXPECT_FALSE(box.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(box.windowFlags() & Qt::WindowSystemMenuHint);
    auto *label = box.findChild<QLabel *>("Etiquette1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Vell Editor Version 3.0");
    EXPECT_EQ(label->geometry(), pxRect(90, 1950, 3225, 420, &box));
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), 13.5);
    EXPECT_EQ(box.findChild<QLabel *>("Image2")->geometry(), pxRect(90, 90, 3225, 1725, &box));
    EXPECT_EQ(box.findChild<QLabel *>("Image1")->geometry(), pxRect(690, 2505, 480, 480, &box));
    auto *ok = box.findChild<QPushButton *>("Commande1");
    EXPECT_EQ(ok->text(), "&Ok");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->geometry(), pxRect(1380, 2550, 1155, 435, &box));
}

TEST(AboutBoxLayout, EscapeAndCloseRequestsLeaveItOpen)
{
    AboutBox box;
    box.show();
    // Escape and close() reach a dialog by different paths, so both are tried before visibility is
    // checked.
    QTest::keyClick(&box, Qt::Key_Escape);
    box.close();
    EXPECT_TRUE(box.isVisible());
    // Return presses the default button, Ok, which does close the box and leaves Accepted as the
    // result.
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

// Plays a message box from inside its own loop.
int answerBox(int style, QMessageBox::StandardButton press, QStringList *buttons = nullptr, QString *title = nullptr)
{
    // Queued before show(), which doesn't return until the box is answered; the box's own event
    // loop then fires the timer.
    QTimer::singleShot(0, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (buttons)
            for (QAbstractButton *b : box->buttons())
                *buttons << b->text();
        if (title)
            *title = box->windowTitle();
        // Comes last: the click ends the box, so its captions and title must have been copied by
        // now.
        box->button(press)->click();
    });
    QtMessageBox mb;
    return mb.show(QStringLiteral("Enregistrer maintenant ?"), msgbox::Style(style), QStringLiteral("Vell Editor"));
}

TEST(MessageBoxStyles, AnswersMapToTheirCodes)
{
    // The same style three times: the code returned depends on the button alone.
    EXPECT_EQ(answerBox(35, QMessageBox::Yes), 6);
    EXPECT_EQ(answerBox(35, QMessageBox::No), 7);
    EXPECT_EQ(answerBox(35, QMessageBox::Cancel), 2);
    QString title;
    EXPECT_EQ(answerBox(48, QMessageBox::Ok, nullptr, &title), 1);
    EXPECT_EQ(title, "Vell Editor");
}

TEST(MessageBoxStyles, ButtonsSpeakFrench)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&translator);
    QStringList buttons;
    answerBox(35, QMessageBox::Cancel, &buttons);
    // The translator is installed for the whole application; taking it out keeps later boxes in
    // their usual language.
    QCoreApplication::removeTranslator(&translator);
    // contains() compares whole strings, so a caption such as "&Oui" has to lose its mnemonic mark
    // to match.
    buttons.replaceInStrings(QStringLiteral("&"), QString());
    EXPECT_TRUE(buttons.contains("Oui")) << buttons.join(',').toStdString();
    EXPECT_TRUE(buttons.contains("Non")) << buttons.join(',').toStdString();
    EXPECT_TRUE(buttons.contains("Annuler")) << buttons.join(',').toStdString();
}

} // namespace
} // namespace vell

namespace vell {
namespace {

TEST(Icon, AtItsDesignSizeItKeepsToSixteenColours)
{
    const QImage icon = artwork::appIconImage(32);
    ASSERT_EQ(icon.size(), QSize(32, 32));
    // A set counts each colour once. Fully transparent pixels are left out, so the background
    // doesn't use up one of the sixteen.
    QSet<QRgb> colours;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            if (qAlpha(icon.pixel(x, y)) != 0)
                colours.insert(icon.pixel(x, y));
    // Without a lower bound, an empty or single-coloured picture would pass.
    EXPECT_GE(colours.size(), 4);
    EXPECT_LE(colours.size(), 16);
    // With alpha 0 already skipped, this leaves no partly transparent pixel, such as a smoothed
    // edge.
    for (QRgb c : colours)
        EXPECT_EQ(qAlpha(c), 255) << std::hex << c;
}

} // namespace
} // namespace vell
