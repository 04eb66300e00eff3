#pragma once

namespace vell {

class Clipboard;
class Screen;
class TextControl;
struct EditorState;

// "Cou&per", "&Copier" and "Co&ller" on the control that has the focus: the
// text area, or a dialog's text box.
class ClipboardCommands {
public:
    ClipboardCommands(TextControl &text, Clipboard &clipboard, Screen &screen, EditorState &state)
        : text_(text), clipboard_(clipboard), screen_(screen), state_(state)
    {
    }

    void cut();
    void copy();
    void paste();

private:
    TextControl &text_;
    Clipboard &clipboard_;
    Screen &screen_;
    EditorState &state_;
};

} // namespace vell
