#pragma once

#include "editor/Editeur.h"
#include "platform/QtCoreFileSystem.h"
#include "platform/qt/MainWindow.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtCommonDialog.h"
#include "platform/qt/QtMessageBox.h"
#include "platform/qt/QtPrinter.h"
#include "platform/qt/QtProcess.h"
#include "platform/qt/QtScreen.h"
#include "platform/qt/QtTextControl.h"

#include <QStringList>

namespace vell {

// The editor wired to the real text area, window and services. A service
// that `overrides` names (a scripted dialog, a timed file system) takes the
// place of the real one; the text area and the window are always real.
class QtEditor {
public:
    explicit QtEditor(const QStringList &arguments, const Platform &overrides = {});

    Editeur &editor() { return editor_; }
    MainWindow &window() { return window_; }
    QtTextControl &text() { return text_; }

private:
    Platform platform(const Platform &overrides);

    QtTextControl text_;
    MainWindow window_;
    QtClipboard clipboard_;
    QtScreen screen_;
    QtMessageBox messageBox_;
    QtPrinter printer_;
    QtCommonDialog dialogs_;
    QtProcess process_;
    QtCoreFileSystem fileSystem_;
    Editeur editor_;
};

} // namespace vell
