/*
 * Shows a modal message box in one of three styles and translates the button that closed it into
 * the caller's own answer type.
 */
#include "windows/QtMessageBox.h"

#include <QMessageBox>

namespace vell {

msgbox::Answer QtMessageBox::show(const QString &message, msgbox::Style style, const QString &title)
{
    QMessageBox box(parent_);
    box.setObjectName(QStringLiteral("MsgBox"));
    box.setWindowTitle(title);
    box.setText(message);
    switch (style) {
    case msgbox::YesNoCancelQuestion:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        // Escape or closing the window counts as this button: the answer is Cancel here, and No
        // for the question with two buttons.
        box.setEscapeButton(QMessageBox::Cancel);
        box.setIcon(QMessageBox::Question);
        break;
    case msgbox::YesNoQuestion:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        box.setIcon(QMessageBox::Question);
        break;
    case msgbox::OkExclamation:
        box.setStandardButtons(QMessageBox::Ok);
        box.setIcon(QMessageBox::Warning);
        break;
    }
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    // No clicked button becomes NoButton, which falls to Cancel. With Ok as the only button,
    // Escape gives Ok.
    switch (clicked ? box.standardButton(clicked) : QMessageBox::NoButton) {
    case QMessageBox::Ok: return msgbox::Ok;
    case QMessageBox::Yes: return msgbox::Yes;
    case QMessageBox::No: return msgbox::No;
    default: return msgbox::Cancel;
    }
}

} // namespace vell
