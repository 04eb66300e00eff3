/*
 * Adapts the MessageBox interface to a Qt box opened over a replaceable parent widget that it does
 * not own.
 */
#pragma once

#include "platform/MessageBox.h"

class QWidget;

namespace vell {

class QtMessageBox : public MessageBox {
public:
    explicit QtMessageBox(QWidget *parent = nullptr) : parent_(parent) {}
    void setParent(QWidget *parent) { parent_ = parent; }
    int show(const QString &message, int style, const QString &title) override;

private:
    QWidget *parent_;
};

} // namespace vell
