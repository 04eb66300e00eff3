#pragma once

namespace vell {

class FileSystem;
class Process;
class TextControl;
struct EditorState;

// The preferences kept in the settings file: read into the state when the
// main window loads and written from it when the window unloads.
class Settings {
public:
    Settings(TextControl &text, FileSystem &fileSystem, const Process &process, EditorState &state)
        : text_(text), fileSystem_(fileSystem), process_(process), state_(state)
    {
    }

    // LoadSettings: reads the file's values into the preferences, then
    // gives the text area the background colour and the font. Never fails.
    void load();
    // SaveSettings: the text area's background colour split into the
    // preferences, then the file replaced. Nothing is shown on a failure.
    void save();

private:
    TextControl &text_;
    FileSystem &fileSystem_;
    const Process &process_;
    EditorState &state_;
};

} // namespace vell
