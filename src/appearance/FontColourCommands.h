#pragma once

namespace vell {

class CommonDialog;
class TextControl;
struct EditorState;

// "&Police..." and "&Couleur de fond...": the common dialog's font and
// colour dialogs on the text area. Every failing step is skipped, so a
// cancelled dialog applies the values as they stand.
class FontColourCommands {
public:
    FontColourCommands(TextControl &text, CommonDialog &dial, EditorState &state)
        : text_(text), dial_(dial), state_(state)
    {
    }

    // The font, applied to the text area and kept in the preferences.
    void chooseFont();
    // The background colour, applied to the text area only: the
    // preferences get it when the window unloads.
    void chooseBackColour();

private:
    TextControl &text_;
    CommonDialog &dial_;
    EditorState &state_;
};

} // namespace vell
