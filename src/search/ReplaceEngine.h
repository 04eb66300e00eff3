#pragma once

#include <cstdint>

namespace vell {

class Clipboard;
class MainWindowView;
class MessageBox;
class Screen;
class TextControl;
class WorkProgress;
struct EditorState;
struct MainWindowFields;

// The replace command ("Re&mplacer..."), its engine ReplaceLoop and the
// confirmation panel: its answers and its drag over the text area. The
// replacement travels through the clipboard. Each search and the replace
// all run under the hourglass, never the panel's wait or a message; a long
// one shows its progress, and stopped, leaves the text and the selection as
// they were and says nothing.
class ReplaceEngine {
public:
    ReplaceEngine(TextControl &text, Clipboard &clipboard, MainWindowView &window, MessageBox &messageBox,
                  Screen &screen, EditorState &state, MainWindowFields &fields, WorkProgress &progress)
        : text_(text), clipboard_(clipboard), window_(window), messageBox_(messageBox), screen_(screen), state_(state),
          fields_(fields), progress_(progress)
    {
    }

    // Asks in the replace dialog, then runs the engine from the first
    // character.
    void replace();
    // One pass after another until a match waits on the panel or none is
    // left.
    void ReplaceLoop();

    // The panel's answers.
    void replaceAndGoOn();
    void skipAndGoOn();
    void stop();

    // A press on the panel or its title strip, at a point in twips inside
    // the pressed control, begins a drag of the panel.
    void beginDrag(double xTwips, double yTwips);
    // A drop on the text area, at a point in twips inside it.
    void drop(int draggedControl, double xTwips, double yTwips);

private:
    // `before`: the selection and place the command found, given back if
    // the user stops it.
    struct Before {
        std::int64_t selStart;
        std::int64_t selLength;
        std::int64_t matchPos;
    };
    void replaceRemainingPasses(std::int64_t matchPos, const Before &before);

    TextControl &text_;
    Clipboard &clipboard_;
    MainWindowView &window_;
    MessageBox &messageBox_;
    Screen &screen_;
    EditorState &state_;
    MainWindowFields &fields_;
    WorkProgress &progress_;
};

} // namespace vell
