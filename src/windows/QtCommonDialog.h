#pragma once

#include "platform/CommonDialog.h"

class QPrinter;
class QWidget;

namespace vell {

// The common dialog's flavours on Qt's own dialogs.
class QtCommonDialog : public CommonDialogBackend {
public:
    explicit QtCommonDialog(QWidget *parent = nullptr) : parent_(parent) {}
    void setParent(QWidget *parent) { parent_ = parent; }
    // The printer the print and printer setup dialogs choose on; the
    // printing itself uses the same one.
    void setPrinter(QPrinter *printer) { printer_ = printer; }
    bool show(int action, CommonDialogProperties &properties) override;

private:
    bool showFile(bool save, CommonDialogProperties &properties);
    bool showColour(CommonDialogProperties &properties);
    bool showFont(CommonDialogProperties &properties);
    bool showPrint(CommonDialogProperties &properties);

    QWidget *parent_;
    QPrinter *printer_ = nullptr;
};

} // namespace vell
