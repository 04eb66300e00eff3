// The search and replace dialogs and their pictures, offscreen.

#include "search/SearchDialogLogic.h"
#include "shared/EditorState.h"
#include "windows/QtTwips.h"
#include "windows/SearchArtwork.h"
#include "windows/SearchDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <set>

namespace vell {
namespace {

// Red is in the lowest byte and blue in the third, the reverse of the usual RGB order. For example
// 0x00004080 gives red 0x80, green 0x40 and blue 0, a brown. The top byte is ignored.
QColor bgr(std::uint32_t v)
{
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// One expected control. Position and size are in twips and are converted to pixels for the dialog
// under test; role says which palette entry the colour is compared with.
struct Control {
    const char *name;
    double left, top, width, height;
    const char *caption;
    QPalette::ColorRole role;
    std::uint32_t colour;
};

// The checks common to both dialogs: a title bar without any of the usual buttons, a size that
// cannot change, and the dialog font.
void expectDialogFrame(QDialog &d, const char *name, const char *caption)
{
    EXPECT_EQ(d.objectName(), QLatin1String(name));
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8(caption));
    const Qt::WindowFlags flags = d.windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    for (Qt::WindowType hint : {Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint})
        EXPECT_FALSE(flags & hint) << name << " hint " << std::hex << int(hint);
    EXPECT_EQ(d.minimumSize(), d.maximumSize()) << "a fixed border";
    EXPECT_EQ(d.font().family(), "MS Sans Serif");
    // Read as a fractional size, since the whole-number pointSize could not show 8.25.
    EXPECT_DOUBLE_EQ(d.font().pointSizeF(), 8.25);
    EXPECT_TRUE(d.font().bold());
}

// Controls are looked up by object name. A missing one ends the function, because the checks after
// it would use a null pointer; the trace adds the control's name to each failure.
void expectControls(QDialog &d, std::initializer_list<Control> controls)
{
    for (const Control &c : controls) {
        SCOPED_TRACE(c.name);
        auto *w = d.findChild<QWidget *>(QLatin1String(c.name));
        ASSERT_NE(w, nullptr);
        if (auto *label = qobject_cast<QLabel *>(w)) {
            // Sized to its text, from its place.
            EXPECT_EQ(label->pos(), QPoint(px(c.left, &d), px(c.top, &d)));
            // The width and height given for a label in the table are not compared: its size
            // follows from its text and font.
            EXPECT_EQ(label->size(), label->sizeHint());
            EXPECT_EQ(label->text(), QString::fromUtf8(c.caption));
            EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
        } else if (qobject_cast<QCheckBox *>(w)) {
            // Widened where a substitute font would cut its caption.
            const QRect want = pxRect(c.left, c.top, c.width, c.height, &d);
            EXPECT_EQ(w->pos(), want.topLeft());
            EXPECT_EQ(w->height(), want.height());
            // Takes the larger of the two widths, so the caption fits in any font while the laid
            // out width remains the minimum.
            EXPECT_EQ(w->width(), std::max(want.width(), w->sizeHint().width()));
        } else {
            EXPECT_EQ(w->geometry(), pxRect(c.left, c.top, c.width, c.height, &d));
        }
        if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            EXPECT_EQ(b->text(), QString::fromUtf8(c.caption));
        }
        if (auto *t = qobject_cast<QLineEdit *>(w)) {
            EXPECT_EQ(t->text(), "");
        }
        // Controls marked None keep whatever colour they have, and it is not checked.
        if (c.colour != 0xFFFFFFFF) {
            EXPECT_EQ(w->palette().color(c.role), bgr(c.colour));
        }
        if (auto *b = qobject_cast<QPushButton *>(w)) {
            // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would
            // then press one. The keyboard tests below rely on this being off.
            EXPECT_FALSE(b->autoDefault());
            EXPECT_FALSE(b->isDefault());
            EXPECT_EQ(b->iconSize(), QSize(16, 16));
            EXPECT_FALSE(b->icon().isNull());
        }
    }
}

// The order Tab walks, from the first control.
QStringList tabOrder(QWidget *first, int count)
{
    QStringList names;
    QWidget *w = first;
    for (int i = 0; i < count; ++i) {
        names << w->objectName();
        // Moves on at least one step, then passes over widgets that Tab does not stop at, such as
        // labels. The focus chain is a ring, so asking for one name more than there are controls
        // must bring back the first.
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
    }
    return names;
}

// Cannot be mistaken for a colour of the tables, whose top byte is 0: white would be 0x00FFFFFF.
const std::uint32_t None = 0xFFFFFFFF;

TEST(SearchDialogLayout, AsLaidOut)
{
    // The logic refers to the state and the dialog to the logic, so they are declared in that
    // order and destroyed in reverse.
    EditorState state;
    edrech logic(state);
    SearchDialog d(nullptr, logic);
    expectDialogFrame(d, "edrech", "Rechercher...");
    expectControls(
        d, {
               {"Etiquette1", 120, 180, 2445, 195, "Entrez le texte à rechercher:", QPalette::WindowText, 0x00004080},
               {"Texte1", 300, 480, 5055, 285, "", QPalette::Text, None},
               {"Cde_Ok", 1200, 900, 1230, 600, "&Chercher", QPalette::ButtonText, 0x0000C000},
               {"cde_annul", 3375, 900, 1230, 600, "&Annuler", QPalette::ButtonText, 0x000040C0},
           });
    // Without a framed owner the frame is nothing: the given outer size.
    EXPECT_EQ(d.size(), QSize(px(5640, &d), px(1695, &d)));
    // Positions and sizes are compared after conversion to pixels. At 96 dots per inch a pixel is
    // 15 twips, so the size above, 5640 by 1695, is 376 by 113 pixels.
    EXPECT_EQ(d.pos(), QPoint(px(2235, &d), px(2430, &d)));
    EXPECT_EQ(tabOrder(d.Texte1, 4), (QStringList{"Texte1", "Cde_Ok", "cde_annul", "Texte1"}));
    d.show();
    // Focus is settled only once the window is active, so the check on the focused widget has to
    // wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    EXPECT_EQ(QApplication::focusWidget(), d.Texte1);
}

TEST(ReplaceDialogLayout, AsLaidOut)
{
    EditorState state;
    edrempl logic(state);
    ReplaceDialog d(nullptr, logic);
    expectDialogFrame(d, "edrempl", "Remplacer...");
    expectControls(
        d, {
               {"Etiquette1", 120, 120, 1590, 195, "&Texte à chercher :", QPalette::WindowText, 0x00004080},
               {"Texte1", 1800, 120, 4215, 285, "", QPalette::Text, None},
               {"Etiquette2", 120, 480, 1365, 195, "Remp&lacer par :", QPalette::WindowText, 0x00004080},
               {"Texte2", 1800, 480, 4215, 285, "", QPalette::Text, None},
               {"Coche1", 1500, 900, 3495, 225, "Res&pect des majuscules/minuscules", QPalette::WindowText, 0x000040C0},
               {"cde_verif", 315, 1410, 1650, 600, "&Vérifier", QPalette::ButtonText, 0x00C00000},
               {"cde_tout", 2235, 1410, 1650, 600, "&Remplacer tout", QPalette::ButtonText, 0x0000C000},
               {"cde_annul", 4140, 1410, 1650, 600, "&Annuler", QPalette::ButtonText, 0x000040C0},
           });
    EXPECT_EQ(d.size(), QSize(px(6135, &d), px(2190, &d)));
    EXPECT_EQ(d.pos(), QPoint(px(1710, &d), px(2880, &d)));
    EXPECT_FALSE(d.Coche1->isChecked());
    // The labels' access keys work through their buddies: without them Alt+T and Alt+L would not
    // move to the text boxes.
    EXPECT_EQ(d.Etiquette1->buddy(), d.Texte1);
    EXPECT_EQ(d.Etiquette2->buddy(), d.Texte2);
    EXPECT_EQ(tabOrder(d.Texte1, 7),
              (QStringList{"Texte1", "Texte2", "Coche1", "cde_verif", "cde_tout", "cde_annul", "Texte1"}));
    // The pictures: the search dialog's page and glass, a tick, a cross.
    EXPECT_EQ(d.cde_verif->icon().pixmap(16, 16).toImage(), artwork::searchPicture().toImage());
    EXPECT_EQ(d.cde_tout->icon().pixmap(16, 16).toImage(), artwork::tickPicture().toImage());
    EXPECT_EQ(d.cde_annul->icon().pixmap(16, 16).toImage(), artwork::cancelPicture().toImage());
}

TEST(SearchDialogKeys, EnterEscapeAndCloseRequestsTriggerNothing)
{
    EditorState state;
    // Neither 0 nor 1, the values that the buttons store, so any write to it would be noticed.
    state.DialogAccepted = 5;
    edrech logic(state);
    SearchDialog d(nullptr, logic);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    QTest::keyClicks(d.Texte1, QStringLiteral("abc"));
    // Each key is tried with the focus on each control, because a focused button could react where
    // the text box does not. The casts give the list one common type.
    for (QWidget *focus :
         {static_cast<QWidget *>(d.Texte1), static_cast<QWidget *>(d.Cde_Ok), static_cast<QWidget *>(d.cde_annul)}) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Return);
        QTest::keyClick(focus, Qt::Key_Enter);
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible()) << focus->objectName().toStdString();
    }
    // A request to close is refused too, so the dialog can only be left through its buttons.
    d.close();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(state.DialogAccepted, 5);
    EXPECT_EQ(state.SearchText, "");
    QTest::keyClick(&d, Qt::Key_C, Qt::AltModifier); // "&Chercher"
    // An access key presses the button with a short animation and the click follows a little
    // later, so the check is repeated until the dialog has gone.
    QTRY_VERIFY(!d.isVisible());
    EXPECT_EQ(state.DialogAccepted, 1);
    EXPECT_EQ(state.SearchText, "abc");
}

TEST(ReplaceDialogKeys, AccessKeysMoveToTheBoxesAndTickTheCaseBox)
{
    EditorState state;
    // Set to ticked beforehand, to show that creating the dialog resets it.
    state.CaseSensitive = -1;
    edrempl logic(state);
    ReplaceDialog d(nullptr, logic);
    EXPECT_EQ(state.CaseSensitive, 0); // loaded before it is drawn
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // The letter underlined in "Remp&lacer par :"; the label passes the focus on to its buddy,
    // Texte2.
    QTest::keyClick(&d, Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), d.Texte2);
    QTest::keyClicks(d.Texte2, QStringLiteral("new"));
    QTest::keyClick(&d, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), d.Texte1);
    // The leading space must still be there in SearchText at the end: the text is taken as typed,
    // not trimmed.
    QTest::keyClicks(d.Texte1, QStringLiteral(" old"));
    QTest::keyClick(&d, Qt::Key_P, Qt::AltModifier);
    // The access key ticks the box after a delay, hence the retry. The cast is there because the
    // macro wants the same type on both sides.
    QTRY_COMPARE(state.CaseSensitive, std::int16_t(-1));
    d.Coche1->setFocus();
    // The box is ticked at this point, so Space clears it to 0 and the mouse click after it sets
    // -1 again: the state follows every change, not just the final answer.
    QTest::keyClick(d.Coche1, Qt::Key_Space);
    EXPECT_EQ(state.CaseSensitive, 0);
    QTest::mouseClick(d.Coche1, Qt::LeftButton);
    EXPECT_EQ(state.CaseSensitive, -1);
    d.Texte1->setFocus();
    QTest::keyClick(d.Texte1, Qt::Key_Return);
    QTest::keyClick(d.Texte1, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());
    // A simulated mouse click is handled before the call returns, so no retry is needed here.
    QTest::mouseClick(d.cde_tout, Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(state.SearchText, " old");
    EXPECT_EQ(state.ReplaceText, "new");
    // Replacing everything is reported in ReplaceAccepted alone; DialogAccepted stays 0.
    EXPECT_EQ(state.DialogAccepted, 0);
    EXPECT_EQ(state.ReplaceAccepted, 1);
    EXPECT_EQ(state.CaseSensitive, -1);
}

// Plays the modal dialog from inside its own loop.
template <typename Play> void whenShown(Play play)
{
    // The timer fires once an event loop runs, here the dialog's own, so this must be called
    // before the function that shows the dialog. The play is copied into the timer, but anything
    // it captures by reference must still exist when it fires.
    QTimer::singleShot(0, [play] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        play(modal);
    });
}

TEST(RunDialogs, EachShowingIsANewDialogAndItsButtonsEndIt)
{
    EditorState state;
    whenShown([](QWidget *d) {
        QTest::keyClicks(d->findChild<QLineEdit *>("Texte1"), QStringLiteral("first"));
        d->findChild<QPushButton *>("Cde_Ok")->click();
    });
    edrech first(state);
    runSearchDialog(nullptr, first);
    EXPECT_EQ(state.SearchText, "first");
    // Differs from the expected empty text, so a play that never ran cannot pass for an empty box.
    QString shownText = QStringLiteral("unset");
    whenShown([&shownText](QWidget *d) {
        shownText = d->findChild<QLineEdit *>("Texte1")->text();
        d->findChild<QPushButton *>("cde_annul")->click();
    });
    edrech second(state);
    runSearchDialog(nullptr, second);
    EXPECT_EQ(shownText, "");
    // Cancelling stores 0 as the answer but leaves the text of the earlier search in place.
    EXPECT_EQ(state.DialogAccepted, 0);
    EXPECT_EQ(state.SearchText, "first");

    // Starts as true for the same reason: only a play that really read the box can make it false.
    bool ticked = true;
    whenShown([&ticked](QWidget *d) {
        ticked = d->findChild<QCheckBox *>("Coche1")->isChecked();
        d->findChild<QPushButton *>("cde_annul")->click();
    });
    // The replace dialog must open unticked and put the state back to 0, even though the last
    // value was ticked.
    state.CaseSensitive = -1;
    edrempl replace(state);
    runReplaceDialog(nullptr, replace);
    EXPECT_FALSE(ticked);
    EXPECT_EQ(state.CaseSensitive, 0);
    EXPECT_EQ(state.ReplaceAccepted, 0);
    EXPECT_EQ(QApplication::topLevelWidgets().count(), 0) << "each dialog is destroyed";
}

TEST(ButtonPictures, SixteenBySixteenInSixteenColours)
{
    const auto &palette = artwork::sixteenColours();
    // Built once by a lambda called on the spot, so the set can be const. The entries hold alpha
    // as well as colour.
    const std::set<QRgb> allowed = [&] {
        std::set<QRgb> s;
        for (const QColor &c : palette)
            s.insert(c.rgba());
        return s;
    }();
    struct Picture {
        const char *name;
        QPixmap pixmap;
        QColor mostly; // its ink
    };
    const Picture pictures[] = {
        {"search", artwork::searchPicture(), QColor(255, 255, 255)},
        {"cancel", artwork::cancelPicture(), QColor(128, 0, 0)},
        {"tick", artwork::tickPicture(), QColor(0, 128, 0)},
    };
    for (const Picture &p : pictures) {
        // Converted to plain ARGB so that the pixel values can be compared directly with those
        // from QColor::rgba.
        const QImage image = p.pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(image.size(), QSize(16, 16)) << p.name;
        int ink = 0;
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb rgb = image.pixel(x, y);
                // A fully transparent pixel shows no colour, so it is neither checked against the
                // palette nor counted.
                if (qAlpha(rgb) == 0)
                    continue;
                ++opaque;
                EXPECT_TRUE(allowed.count(rgb)) << p.name << " at " << x << "," << y;
                // QColor built from a QRgb ignores the alpha, so this compares the colour alone.
                if (QColor(rgb) == p.mostly)
                    ++ink;
            }
        // A floor on the main colour catches a picture that is blank or drawn in the wrong ink.
        // The limit below it, 256, is every pixel of a 16 by 16 picture, so at least one must be
        // transparent.
        EXPECT_GT(ink, 20) << p.name;
        EXPECT_LT(opaque, 256) << p.name << " keeps a transparent ground";
    }
    EXPECT_NE(artwork::cancelPicture().toImage(), artwork::tickPicture().toImage());
}

TEST(ButtonPictures, StaySharpOnHighResolutionScreens)
{
    const QIcon icon = artwork::buttonIcon(artwork::searchPicture());
    // A 16 by 16 icon at a ratio of 2 is 32 by 32 real pixels.
    const QImage twice = icon.pixmap(QSize(16, 16), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(twice.size(), QSize(32, 32));
    const QImage once = artwork::searchPicture().toImage().convertToFormat(QImage::Format_ARGB32);
    // Each source pixel must become a block of two by two: (5, 7) in the large picture is (2, 3)
    // in the small one. Smooth scaling would blend neighbours and fail. The fatal check stops at
    // the first difference instead of reporting up to 1024.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(twice.pixel(x, y), once.pixel(x / 2, y / 2)) << x << "," << y;
}

} // namespace
} // namespace vell
