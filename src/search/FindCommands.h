#pragma once

namespace vell {

class MainWindowView;
class MessageBox;
class TextControl;
struct EditorState;

// Find ("&Rechercher...") and find next ("&Suivant"). Both ignore case
// whatever the replace dialog's box says. The text is searched in place
// from the start position on, never copied or upper-cased whole.
class FindCommands {
public:
    FindCommands(TextControl &text, MainWindowView &window, MessageBox &messageBox, EditorState &state)
        : text_(text), window_(window), messageBox_(messageBox), state_(state)
    {
    }

    // Asks for the text in the search dialog, then looks from the first
    // character.
    void find();
    // Looks again from one place after the last match.
    void findNext();

private:
    TextControl &text_;
    MainWindowView &window_;
    MessageBox &messageBox_;
    EditorState &state_;
};

} // namespace vell
