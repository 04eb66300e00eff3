#pragma once

#include <cstdint>

namespace vell {

class MainWindowView;
class MessageBox;
class Screen;
class TextControl;
struct EditorState;

// Find ("&Rechercher...") and find next ("&Suivant"). Both ignore case
// whatever the replace dialog's box says. The text is searched in place
// from the start position on, never copied or upper-cased whole, under the
// hourglass: through a text of gigabytes it takes seconds.
class FindCommands {
public:
    FindCommands(TextControl &text, MainWindowView &window, MessageBox &messageBox, Screen &screen, EditorState &state)
        : text_(text), window_(window), messageBox_(messageBox), screen_(screen), state_(state)
    {
    }

    // Asks for the text in the search dialog, then looks from the first
    // character.
    void find();
    // Looks again from one place after the last match.
    void findNext();

private:
    // Looks from `start` (1 the first character) and selects the match.
    void look(std::int64_t start);

    TextControl &text_;
    MainWindowView &window_;
    MessageBox &messageBox_;
    Screen &screen_;
    EditorState &state_;
};

} // namespace vell
