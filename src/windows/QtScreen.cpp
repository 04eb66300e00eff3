/*
 * Finds the selectable text of the focused widget and switches the wait cursor of the whole
 * application. A line edit is reached through one shared adapter, aimed anew at each call; focus
 * elsewhere gives null.
 */
#include "windows/QtScreen.h"

#include <QApplication>
#include <QLineEdit>

namespace vell {

QString LineEditText::selText() const
{
    return edit ? edit->selectedText() : QString();
}

void LineEditText::setSelText(const QString &text)
{
    if (edit)
        edit->insert(text);
}

SelectableText *QtScreen::activeControl() const
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return nullptr;
    if (focus == textWidget_ || textWidget_->isAncestorOf(focus))
        return &text_;
    if (auto *edit = qobject_cast<QLineEdit *>(focus)) {
        lineEdit_.edit = edit;
        return &lineEdit_;
    }
    return nullptr;
}

void QtScreen::setMousePointer(int pointer)
{
    const bool wait = pointer == pointer::Hourglass;
    // Qt stacks override cursors, so just a change of state may push or pop one: two hourglass
    // calls in a row push once.
    if (wait == waiting_)
        return;
    if (wait) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } else {
        QApplication::restoreOverrideCursor();
    }
    waiting_ = wait;
}

} // namespace vell
