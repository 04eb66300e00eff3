/*
 * Declares the Qt message box, whose parent can be changed between two calls of show.
 */
#pragma once

#include "platform/MessageBox.h"

class QWidget;

namespace vell {

class QtMessageBox : public MessageBox {
public:
    explicit QtMessageBox(QWidget *parent = nullptr) : parent_(parent) {}
    void setParent(QWidget *parent) { parent_ = parent; }
    msgbox::Answer show(const QString &message, msgbox::Style style, const QString &title) override;

private:
    // Not owned; null gives a box without a parent.
    QWidget *parent_;
};

} // namespace vell
