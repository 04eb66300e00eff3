#pragma once

#include "editor/Editeur.h"
#include "services/PosixJournalStorage.h"
#include "services/QtCoreFileSystem.h"
#include "services/QtProcess.h"
#include "textarea/qt/QtTextControl.h"
#include "windows/MainWindow.h"
#include "windows/QtClipboard.h"
#include "windows/QtCommonDialog.h"
#include "windows/QtEventQueue.h"
#include "windows/QtMessageBox.h"
#include "windows/QtPrinter.h"
#include "windows/QtScreen.h"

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
    QtTextControl text_;
    MainWindow window_;
    QtClipboard clipboard_;
    QtScreen screen_;
    QtMessageBox messageBox_;
    QtPrinter printer_;
    QtCommonDialog dialogs_;
    QtProcess process_;
    QtCoreFileSystem fileSystem_;
    PosixJournalStorage journalStorage_;
    // Before the editor: the journal the editor owns wakes it through this
    // queue until the journal is gone.
    QtEventQueue events_;
    Editeur editor_;
};

} // namespace vell
