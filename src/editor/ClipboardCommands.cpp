#include "editor/Editeur.h"

#include "platform/Clipboard.h"
#include "platform/Screen.h"

namespace vell {

namespace {
// A focused control without selectable text (a button of the confirmation
// panel) leaves the commands acting on the text area.
SelectableText &activeText(const Platform &platform)
{
    SelectableText *active = platform.screen.activeControl();
    return active ? *active : platform.text;
}
} // namespace

void Editeur::M21_Click()
{
    SelectableText &control = activeText(platform());
    platform().clipboard.setText(control.selText());
    control.setSelText(QString());
    state_.Modified = 1;
}

void Editeur::M22_Click()
{
    SelectableText &control = activeText(platform());
    platform().clipboard.setText(control.selText());
}

void Editeur::M23_Click()
{
    SelectableText &control = activeText(platform());
    control.setSelText(platform().clipboard.getText());
    state_.Modified = 1;
}

} // namespace vell
