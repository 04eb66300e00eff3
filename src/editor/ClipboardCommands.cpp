#include "editor/ClipboardCommands.h"

#include "platform/Clipboard.h"
#include "platform/Screen.h"
#include "platform/TextControl.h"
#include "shared/EditorState.h"

namespace vell {

namespace {
// A focused control without selectable text (a button of the confirmation
// panel) leaves the commands acting on the text area.
SelectableText &activeText(Screen &screen, TextControl &text)
{
    SelectableText *active = screen.activeControl();
    return active ? *active : text;
}
} // namespace

void ClipboardCommands::cut()
{
    SelectableText &control = activeText(screen_, text_);
    clipboard_.setText(control.selText());
    control.setSelText(QString());
    state_.Modified = 1;
}

void ClipboardCommands::copy()
{
    SelectableText &control = activeText(screen_, text_);
    clipboard_.setText(control.selText());
}

void ClipboardCommands::paste()
{
    SelectableText &control = activeText(screen_, text_);
    control.setSelText(clipboard_.getText());
    state_.Modified = 1;
}

} // namespace vell
