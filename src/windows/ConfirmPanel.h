#pragma once

#include "platform/MainWindowView.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QPushButton;
class QRubberBand;

namespace vell {

class MainWindowEvents;

// Image1, the replace confirmation panel lying over the text area. A press
// on its own surface or on its title strip starts a drag: an outline
// follows the pointer, and a release over the text area raises the text
// area's drop event with the point inside it.
class ConfirmPanel : public QFrame, public MovableControl {
    Q_OBJECT
public:
    ConfirmPanel(QWidget *parent, QWidget *textArea);
    ~ConfirmPanel() override;
    void setEvents(MainWindowEvents *events) { events_ = events; }

    void setVisible(bool visible) override { QFrame::setVisible(visible); }
    bool isVisible() const override { return QFrame::isVisible(); }
    void bringToFront() override { raise(); }
    void beginDrag() override { dragRequested_ = true; }
    void move(double leftTwips, double topTwips) override;
    double left() const override;
    double top() const override;

    QWidget *SSPanel2;
    QLabel *Label1;
    QPushButton *Cde_Oui;
    QPushButton *Cde_Non;
    QPushButton *Cde_Annul;

    // The outline while a drag lasts, for tests.
    QRubberBand *outline() const { return outline_; }

    // The pressed control's mouse events; the strip forwards its own here.
    void pressed(QWidget *control, QMouseEvent *event);
    void dragMoved(QMouseEvent *event);
    void released(QMouseEvent *event);

protected:
    void mousePressEvent(QMouseEvent *event) override { pressed(this, event); }
    void mouseMoveEvent(QMouseEvent *event) override { dragMoved(event); }
    void mouseReleaseEvent(QMouseEvent *event) override { released(event); }

private:
    QWidget *textArea_;
    MainWindowEvents *events_ = nullptr;
    bool dragRequested_ = false;
    bool dragging_ = false;
    QPoint grab_; // the pressed point, inside the panel
    QRubberBand *outline_ = nullptr;
};

} // namespace vell
