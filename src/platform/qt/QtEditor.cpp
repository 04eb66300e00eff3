/*
 * Builds the editor over its real services, replacing those that the overrides name. The members
 * are built in the order the class declares them, so editor_, declared last, receives pointers to
 * services that already exist.
 */
#include "platform/qt/QtEditor.h"

namespace vell {

QtEditor::QtEditor(const QStringList &arguments, const Platform &overrides)
    : window_(text_), screen_(text_, text_.widget()), messageBox_(&window_), dialogs_(&window_),
      process_(arguments), editor_(platform(overrides))
{
    // These links wait for the body because they need both ends built; the dialogs and printer_
    // share one device, so choices made there apply to printing.
    dialogs_.setPrinter(&printer_.device());
    text_.setEvents(&editor_);
    window_.setEditor(&editor_);
}

Platform QtEditor::platform(const Platform &overrides)
{
    Platform p;
    p.text = &text_;
    p.clipboard = overrides.clipboard ? overrides.clipboard : &clipboard_;
    p.screen = overrides.screen ? overrides.screen : &screen_;
    p.messageBox = overrides.messageBox ? overrides.messageBox : &messageBox_;
    p.dialogs = overrides.dialogs ? overrides.dialogs : &dialogs_;
    p.process = overrides.process ? overrides.process : &process_;
    p.window = &window_;
    p.fileSystem = overrides.fileSystem ? overrides.fileSystem : &fileSystem_;
    p.printer = overrides.printer ? overrides.printer : &printer_;
    return p;
}

} // namespace vell
