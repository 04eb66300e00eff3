/*
 * Builds the confirmation panel hidden, in a raised frame, and converts its position between twips
 * and Qt's pixels.
 */
#include "platform/qt/ConfirmPanel.h"

#include "platform/qt/QtTwips.h"

namespace vell {

ConfirmPanel::ConfirmPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Image1"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setGeometry(pxRect(810, 1140, 5655, 1290, parent));
    // Hidden explicitly, so that showing the parent does not show it too.
    QFrame::setVisible(false);
}

void ConfirmPanel::move(double leftTwips, double topTwips) { QFrame::move(px(leftTwips, this), px(topTwips, this)); }

double ConfirmPanel::left() const { return twips(x(), this); }

double ConfirmPanel::top() const { return twips(y(), this); }

} // namespace vell
