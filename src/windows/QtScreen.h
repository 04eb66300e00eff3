/*
 * Declares the Qt screen and the adapter it lends out for line edits.
 */
#pragma once

#include "platform/Screen.h"
#include "platform/TextControl.h"

#include <QPointer>

class QLineEdit;
class QWidget;

namespace vell {

// Selected text of whichever line edit has the focus.
class LineEditText : public SelectableText {
public:
    QString selText() const override;
    void setSelText(const QString &text) override;
    // Turns null when the edit is destroyed; the text then reads as empty.
    QPointer<QLineEdit> edit;
};

class QtScreen : public Screen {
public:
    QtScreen(TextControl &text, QWidget *textWidget) : text_(text), textWidget_(textWidget) {}
    SelectableText *activeControl() const override;
    void setMousePointer(int pointer) override;

private:
    TextControl &text_;
    QWidget *textWidget_;
    // Mutable because the const activeControl() aims it; an earlier returned pointer follows
    // along.
    mutable LineEditText lineEdit_;
    bool waiting_ = false;
};

} // namespace vell
