/*
 * Holds the Qt controls and services by value beside the editor that works on them, so that all
 * share one lifetime.
 */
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

// The editor wired to the real text area, window and services, less those
// that `overrides` names.
class QtEditor {
public:
    explicit QtEditor(const QStringList &arguments, const PlatformOverrides &overrides = {});

    Editeur &editor() { return editor_; }
    MainWindow &window() { return window_; }
    QtTextControl &text() { return text_; }

private:
    // Members are built in this order, whatever the constructor's list says, and destroyed in
    // reverse: text_ precedes window_ and screen_, window_ precedes messageBox_ and dialogs_, and
    // editor_ comes last.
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
