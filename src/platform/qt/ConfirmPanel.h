/*
 * Gives a QFrame the MovableControl interface by passing the calls on to the frame, with positions
 * in twips.
 */
#pragma once

#include "platform/Windows.h"

#include <QFrame>

namespace vell {

class Editeur;

// Image1, the replace confirmation panel lying over the text area.
class ConfirmPanel : public QFrame, public MovableControl {
    Q_OBJECT
public:
    explicit ConfirmPanel(QWidget *parent);
    void setEditor(Editeur *editor) { editor_ = editor; }

    // Qualified: a plain setVisible(visible) would call this override again without end.
    void setVisible(bool visible) override { QFrame::setVisible(visible); }
    // False too while a parent is hidden.
    bool isVisible() const override { return QFrame::isVisible(); }
    void bringToFront() override { raise(); }
    void move(double leftTwips, double topTwips) override;
    double left() const override;
    double top() const override;

private:
    Editeur *editor_ = nullptr;
};

} // namespace vell
