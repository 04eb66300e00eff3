#pragma once

#include <QString>
#include <QStringList>

namespace vell {

class CommonDialog;
class FileCommandEvents;
class FileSystem;
class MainWindowView;
class MessageBox;
class PlatformError;
class Process;
class Screen;
class TextControl;
class WorkProgress;
struct EditorState;

// How the question that guards unsaved text ended.
enum class UnsavedAnswer {
    NothingUnsaved, // not modified: nothing was asked
    Saved,          // Yes, and the save went through
    LetGo,          // No: the text may go unsaved
    Stay,           // Cancel, or a save that did not take place: the text stays
};

// "&Ouvrir...", "&Enregistrer...", the file named on the command line, a
// file dropped on the text, and the question that guards unsaved text
// before any of these, New or Quit drops it. Each open and save that
// succeeds is told to `events`. A long load or save shows its progress
// and may be stopped: everything then stays as it was, and nothing is
// said.
class FileCommands {
public:
    FileCommands(TextControl &text, FileSystem &fileSystem, CommonDialog &dial, Process &process, Screen &screen,
                 MessageBox &messageBox, MainWindowView &window, EditorState &state, FileCommandEvents &events,
                 WorkProgress &progress)
        : text_(text), fileSystem_(fileSystem), dial_(dial), process_(process), screen_(screen),
          messageBox_(messageBox), window_(window), state_(state), events_(events), progress_(progress)
    {
    }

    // Asks about unsaved text first, then opens the file the dialog gives.
    void open();
    // The first of the files dropped on the text, opened as open() opens
    // the chosen one, once asked about unsaved text.
    void openDropped(const QStringList &paths);
    // The file the start's command line names: quotes removed, spaces
    // trimmed. It tells the user of no failure and leaves `Modified` as the
    // load's change left it, so the document counts as changed.
    void openCommandLine(const QString &commandLine);
    // Writes the text to the file the dialog gives; `SaveAbandoned` is 1
    // when it did not.
    void save();
    // Asks "Enregistrer maintenant ?" for a modified document and saves on
    // Yes; the caller may go on and drop the text unless it is Stay.
    UnsavedAnswer offerToSave();

private:
    enum class OpenWay {
        Chosen,      // from the dialog or a drop: failures are told, the text counts as saved
        CommandLine, // silent, and the text counts as changed
    };
    // Reads the file and names the document after it, or leaves everything
    // as it was.
    void openPath(const QString &path, OpenWay way);
    void openedAs(const QString &path);
    bool confirmUnmappable();
    void showFileError(const PlatformError &e);

    TextControl &text_;
    FileSystem &fileSystem_;
    CommonDialog &dial_;
    Process &process_;
    Screen &screen_;
    MessageBox &messageBox_;
    MainWindowView &window_;
    EditorState &state_;
    FileCommandEvents &events_;
    WorkProgress &progress_;
};

} // namespace vell
