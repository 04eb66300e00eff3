/*
 * Implements the common dialog backend on Qt, with show passing each request to a private helper
 * and all the dialogs sharing one replaceable parent.
 */
#pragma once

#include "platform/CommonDialog.h"

class QWidget;

namespace vell {

// The common dialog's flavours on Qt's own dialogs.
class QtCommonDialog : public CommonDialogBackend {
public:
    explicit QtCommonDialog(QWidget *parent = nullptr) : parent_(parent) {}
    void setParent(QWidget *parent) { parent_ = parent; }
    bool show(int action, CommonDialogProperties &properties) override;

private:
    bool showFile(bool save, CommonDialogProperties &properties);
    bool showColor(CommonDialogProperties &properties);
    bool showFont(CommonDialogProperties &properties);
    bool showPrint(CommonDialogProperties &properties);

    // Not owned: it must stay alive while a dialog is shown.
    QWidget *parent_;
};

} // namespace vell
