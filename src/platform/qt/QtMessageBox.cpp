/*
 * Shows a modal message box described by a numeric style and translates the clicked button into a
 * msgbox code. The style is split by masks into two independent choices: 36 is 32 + 4, a question
 * icon with Yes and No.
 */
#include "platform/qt/QtMessageBox.h"

#include <QMessageBox>

namespace vell {

int QtMessageBox::show(const QString &message, int style, const QString &title)
{
    QMessageBox box(parent_);
    box.setObjectName(QStringLiteral("MsgBox"));
    box.setWindowTitle(title);
    box.setText(message);
    // The low bits choose the buttons, the next ones the icon.
    switch (style & 0x7) {
    case 3:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case 4:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // With no Cancel button here, Escape and closing the window count as No.
        box.setEscapeButton(QMessageBox::No);
        break;
    case 1:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    // Other button values, 0 included, show a lone OK.
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    switch (style & 0x70) {
    case 16: box.setIcon(QMessageBox::Critical); break;
    case 32: box.setIcon(QMessageBox::Question); break;
    case 48: box.setIcon(QMessageBox::Warning); break;
    case 64: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    // If no button was recorded, the result is Cancel, whatever buttons the box had.
    switch (clicked ? box.standardButton(clicked) : QMessageBox::NoButton) {
    case QMessageBox::Ok: return msgbox::Ok;
    case QMessageBox::Yes: return msgbox::Yes;
    case QMessageBox::No: return msgbox::No;
    default: return msgbox::Cancel;
    }
}

} // namespace vell
