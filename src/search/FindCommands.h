#pragma once

#include <cstdint>

namespace vell {

class MainWindowView;
class MessageBox;
class Screen;
class TextControl;
class WorkProgress;
struct EditorState;

// Find ("&Rechercher...") and find next ("&Suivant"). Both ignore case
// whatever the replace dialog's box says. The text is searched in place
// from the start position on, never copied or upper-cased whole, under the
// hourglass: through a text of gigabytes it takes seconds, and then shows
// its progress; stopped, it leaves the selection and says nothing.
class FindCommands {
public:
    FindCommands(TextControl &text, MainWindowView &window, MessageBox &messageBox, Screen &screen, EditorState &state,
                 WorkProgress &progress)
        : text_(text), window_(window), messageBox_(messageBox), screen_(screen), state_(state), progress_(progress)
    {
    }

    // Asks for the text in the search dialog, then looks from the first
    // character.
    void find();
    // Looks again from one place after the last match.
    void findNext();

private:
    // Looks from `start` (1 the first character) and selects the match;
    // false when the user stopped the search, which then changed nothing.
    bool look(std::int64_t start);

    TextControl &text_;
    MainWindowView &window_;
    MessageBox &messageBox_;
    Screen &screen_;
    EditorState &state_;
    WorkProgress &progress_;
};

} // namespace vell
