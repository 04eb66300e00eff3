// The replace confirmation panel: its look, its answers and its drag,
// offscreen, over a stand-in text area.

#include "editor/Editeur.h"
#include "windows/ConfirmPanel.h"
#include "windows/QtTwips.h"

#include "FakeTextControl.h"
#include "Fakes.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRubberBand>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace vell {
namespace {

// The lowest byte is red and the third is blue: 0x0000FFFF is yellow, and 0x00FFC0C0 a light blue.
QColor bgr(std::uint32_t v)
{
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// A window whose panel is the real one.
class PanelWindow : public FakeWindow {
public:
    // Dereferences real, so it has to be set before the editor asks for its panel. The window does
    // not own it.
    MovableControl &confirmPanel() override { return *real; }
    ConfirmPanel *real = nullptr;
};

class Panel : public ::testing::Test, protected FakeServices {
protected:
    // The order counts: the panel needs the area, the window needs the panel before the editor is
    // built on it, and the panel then gets the editor to report to. The panel starts hidden, so it
    // is shown last, once the host is on screen.
    Panel()
    {
        host.resize(900, 600);
        area = new QWidget(&host);
        area->setObjectName(QStringLiteral("Texte1"));
        area->setGeometry(host.rect());
        panel = new ConfirmPanel(&host, area);
        window.real = panel;
        editor = std::make_unique<Editeur>(platformWith(text, window));
        panel->setEvents(editor.get());
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        panel->setVisible(true);
    }

    // Where a point of the area lies in twips, as the drop handler gets it.
    QPoint areaPoint(double xTwips, double yTwips) { return QPoint(px(xTwips, area), px(yTwips, area)); }

    // The host owns the area and the panel as its children. Being declared first it is destroyed
    // last, after the editor that works on them.
    QWidget host;
    QWidget *area;
    ConfirmPanel *panel;
    FakeTextControl text;
    PanelWindow window;
    std::unique_ptr<Editeur> editor;
};

TEST_F(Panel, AsLaidOut)
{
    // A new panel is used, because the constructor has already shown the other one.
    ConfirmPanel fresh(&host, area);
    EXPECT_FALSE(fresh.isVisible()) << "hidden when the window is created";
    EXPECT_EQ(fresh.objectName(), "Image1");
    // At 96 dots per inch, 15 twips to the pixel, this is a panel of 377 by 86 pixels at (54, 76).
    EXPECT_EQ(fresh.geometry(), pxRect(810, 1140, 5655, 1290, &host));
    EXPECT_EQ(fresh.frameShadow(), QFrame::Raised);
    EXPECT_EQ(fresh.palette().color(QPalette::Window), bgr(0x00C0C0C0));
    EXPECT_TRUE(fresh.autoFillBackground());

    auto *strip = qobject_cast<QLabel *>(fresh.SSPanel2);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->geometry(), pxRect(45, 45, 5550, 390, &fresh));
    EXPECT_EQ(strip->text(), "Vell Editor");
    EXPECT_EQ(strip->frameShadow(), QFrame::Raised);
    EXPECT_EQ(strip->palette().color(QPalette::WindowText), bgr(0x0000FFFF));
    EXPECT_EQ(strip->palette().color(QPalette::Window), bgr(0x00FFC0C0));
    for (QLabel *l : {strip, fresh.Label1}) {
        EXPECT_EQ(l->font().family(), "MS Sans Serif");
        EXPECT_DOUBLE_EQ(l->font().pointSizeF(), 13.5);
        EXPECT_TRUE(l->font().bold());
    }
    const QRect label = pxRect(300, 690, 1785, 360, &fresh);
    EXPECT_EQ(fresh.Label1->pos(), label.topLeft());
    EXPECT_EQ(fresh.Label1->height(), label.height());
    EXPECT_EQ(fresh.Label1->width(), std::max(label.width(), fresh.Label1->sizeHint().width()))
        << "widened where a substitute font would cut it";
    EXPECT_EQ(fresh.Label1->text(), "Remplacer ?");
    EXPECT_EQ(fresh.Label1->palette().color(QPalette::WindowText), bgr(0x00004080));

    struct Row {
        // Only the left edge and the width differ between the buttons; the top, 645, and the
        // height, 450, are shared and written in the check.
        QPushButton *button;
        const char *name, *caption;
        double left, width;
    };
    for (const Row &r :
         {Row{fresh.Cde_Oui, "Cde_Oui", "&Oui", 2500, 795}, Row{fresh.Cde_Non, "Cde_Non", "&Non", 3450, 795},
          Row{fresh.Cde_Annul, "Cde_Annul", "&Annuler", 4395, 1095}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.button->objectName(), QLatin1String(r.name));
        EXPECT_EQ(r.button->text(), QLatin1String(r.caption));
        EXPECT_EQ(r.button->geometry(), pxRect(r.left, 645, r.width, 450, &fresh));
        EXPECT_TRUE(r.button->icon().isNull());
        EXPECT_FALSE(r.button->isDefault());
        EXPECT_FALSE(r.button->autoDefault());
        // The buttons have no colour of their own: their text keeps the application's.
        EXPECT_EQ(r.button->palette().color(QPalette::ButtonText),
                  QApplication::palette(r.button).color(QPalette::ButtonText));
    }
}

TEST_F(Panel, FollowsTheTextAreaInTheTabOrder)
{
    area->setFocusPolicy(Qt::StrongFocus);
    ConfirmPanel fresh(&host, area);
    fresh.show();
    QWidget *w = area;
    QStringList order;
    for (int i = 0; i < 3; ++i) {
        // Passes over widgets that Tab skips and those hidden within the host. The new panel is
        // shown beforehand, or its buttons would be passed over too.
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(&host));
        order << w->objectName();
    }
    EXPECT_EQ(order, (QStringList{"Cde_Oui", "Cde_Non", "Cde_Annul"}));
}

TEST_F(Panel, BringingToFrontRaisesItAboveTheTextArea)
{
    // The area is put on top first, so that the panel really has to move. Raising a widget puts it
    // at the end of its parent's list of children, which is what the check reads.
    area->raise();
    panel->bringToFront();
    EXPECT_EQ(host.children().last(), panel);
}

TEST_F(Panel, AnnulerHidesIt)
{
    QTest::mouseClick(panel->Cde_Annul, Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
}

// One way to drag the panel. The grab point is measured from the corner of the pressed control,
// which is the title strip when byStrip is true and the panel itself otherwise.
struct Drag {
    const char *name;
    bool byStrip;
    Qt::MouseButton button;
    QPoint grab; // inside the pressed control, pixels
};

TEST_F(Panel, DroppedOnTheTextAreaItLandsAtTheDropLessTheGrabPoint)
{
    const Drag drags[] = {
        {"surface, left button", false, Qt::LeftButton, QPoint(20, 60)},
        {"surface, right button", false, Qt::RightButton, QPoint(300, 70)},
        {"title strip", true, Qt::LeftButton, QPoint(40, 10)},
    };
    for (const Drag &d : drags) {
        SCOPED_TRACE(d.name);
        // Each round starts from the same place, so the landing of the previous one cannot count
        // for it.
        panel->move(810, 1140);
        QWidget *pressed = d.byStrip ? panel->SSPanel2 : static_cast<QWidget *>(panel);
        QTest::mousePress(pressed, d.button, {}, d.grab);
        // The press hands the editor the grab point in twips: 20 pixels become 300 at 96 dots per
        // inch.
        EXPECT_NEAR(editor->fields().DragX, twips(d.grab.x(), panel), 0.01);
        EXPECT_NEAR(editor->fields().DragY, twips(d.grab.y(), panel), 0.01);
        ASSERT_NE(panel->outline(), nullptr);
        EXPECT_TRUE(panel->outline()->isVisible());

        const QPoint drop(500, 400); // in the area
        // The pressed control keeps receiving the mouse during a drag, so the drop is given in its
        // coordinates, even where that lies outside it.
        const QPoint dropInPressed = pressed->mapFrom(&host, drop);
        QTest::mouseMove(pressed, dropInPressed);
        // The outline follows with the grabbed point under the pointer.
        EXPECT_EQ(panel->outline()->geometry().topLeft(), area->mapToGlobal(drop) - pressed->mapTo(panel, d.grab));
        QTest::mouseRelease(pressed, d.button, {}, dropInPressed);
        EXPECT_FALSE(panel->outline()->isVisible());
        EXPECT_TRUE(panel->isVisible());
        // The panel's corner goes to the drop less the grab point taken in
        // the pressed control: by the strip, 45 twips right and below the
        // grabbed point's place.
        EXPECT_NEAR(panel->x(), drop.x() - d.grab.x(), 1);
        // For the first row the corner goes to (500 - 20, 400 - 60) = (480, 340). One pixel is
        // allowed for rounding between twips and pixels.
        EXPECT_NEAR(panel->y(), drop.y() - d.grab.y(), 1);
        if (d.byStrip) {
            // Dragging by the strip moves the whole panel; the strip keeps its place inside it.
            EXPECT_EQ(panel->SSPanel2->pos(), QPoint(px(45, panel), px(45, panel)));
        }
    }
}

TEST_F(Panel, ReleasedOverItselfOrOutsideTheAreaItStays)
{
    // The first release is 20 pixels right and 10 below the press but still over the panel, the
    // second 50 pixels beyond the host's right edge. Neither is a drop on the area, so the
    // position must be exactly the same.
    const QPoint before = panel->pos();
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(10, 60));
    QTest::mouseMove(panel, QPoint(30, 70));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(30, 70)); // still over the panel
    EXPECT_EQ(panel->pos(), before);

    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(10, 60));
    const QPoint outside = panel->mapFrom(&host, QPoint(host.width() + 50, 10));
    QTest::mouseMove(panel, outside);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, outside);
    EXPECT_EQ(panel->pos(), before);
    EXPECT_FALSE(panel->outline()->isVisible());
}

TEST_F(Panel, APressOnTheLabelOrAButtonStartsNoDrag)
{
    // A press at (5, 5) could not store a negative value, so -1 shows that the editor was not told
    // of any drag.
    editor->fields().DragX = -1;
    QTest::mousePress(panel->Label1, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(editor->fields().DragX, -1);
    // The outline may not exist before the first drag, so null is accepted as well as hidden.
    EXPECT_TRUE(panel->outline() == nullptr || !panel->outline()->isVisible());
    QTest::mouseRelease(panel->Label1, Qt::LeftButton, {}, QPoint(5, 5));
}

TEST_F(Panel, ADragWhoseReleaseWasLostEndsAtTheNextPress)
{
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(10, 60));
    // The release went elsewhere; the next press starts a drag of its own.
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(40, 70));
    EXPECT_NEAR(editor->fields().DragX, twips(40, panel), 0.01);
    const QPoint drop(500, 400);
    QTest::mouseMove(panel, panel->mapFrom(&host, drop));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, panel->mapFrom(&host, drop));
    // Counted from the second grab point: 500 - 40 = 460, where the first would have given 490.
    EXPECT_NEAR(panel->x(), drop.x() - 40, 1);
    EXPECT_NEAR(panel->y(), drop.y() - 70, 1);
}

TEST_F(Panel, NothingKeepsItInsideTheWindow)
{
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(200, 60));
    const QPoint drop(5, 5);
    QTest::mouseMove(panel, panel->mapFrom(&host, drop));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, panel->mapFrom(&host, drop));
    // The result is negative, -195 and -55: the corner may lie outside the window and is not
    // pulled back to 0.
    EXPECT_NEAR(panel->x(), 5 - 200, 1);
    EXPECT_NEAR(panel->y(), 5 - 60, 1);
}

} // namespace
} // namespace vell
