#pragma once

#include "files/FileChanges.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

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
// succeeds is told to `events`.
class FileCommands {
public:
    FileCommands(TextControl &text, FileSystem &fileSystem, CommonDialog &dial, Process &process, Screen &screen,
                 MessageBox &messageBox, MainWindowView &window, EditorState &state, FileCommandEvents &events)
        : text_(text), fileSystem_(fileSystem), dial_(dial), process_(process), screen_(screen),
          messageBox_(messageBox), window_(window), state_(state), events_(events)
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
    // Writes the text to the file the dialog gives, after its mark if the
    // document has one; asks first when that file is the document's own and
    // another program changed it since it was read or saved. `SaveAbandoned`
    // is 1 when it did not write.
    void save();
    // Asks "Enregistrer maintenant ?" for a modified document and saves on
    // Yes; the caller may go on and drop the text unless it is Stay.
    UnsavedAnswer offerToSave();
    // The main window became active again: when its file changed on disk
    // while the document holds no unsaved change, offers once to read it
    // again.
    void windowActivated();
    // The document stands on no file any more (New).
    void forgetFile() { known_.reset(); }
    // The text came back from a journal that began from these bytes of its
    // file: a save onto that file asks if it no longer holds them.
    void cameBackFrom(const QString &path, const files::Fingerprint &bytes)
    {
        // A stamp no file has, so that the file's bytes are looked at.
        known_ = files::KnownFile{path, FileStamp{}, bytes};
        declined_.reset();
    }

    // The two questions, "%1" the file's name.
    static const QString ChangedBeforeSave;
    static const QString ChangedOnDisk;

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
    // False when the file to be replaced is the document's own and another
    // program changed it since, and the user would rather keep that.
    bool mayReplace(const QString &path);
    void showFileError(const PlatformError &e);
    QString fileChangedText(const QString &format) const;

    TextControl &text_;
    FileSystem &fileSystem_;
    CommonDialog &dial_;
    Process &process_;
    Screen &screen_;
    MessageBox &messageBox_;
    MainWindowView &window_;
    EditorState &state_;
    FileCommandEvents &events_;
    std::optional<files::KnownFile> known_;
    // The file as it stood when a reload was offered and declined: not
    // offered again until it changes once more.
    std::optional<FileStamp> declined_;
    // Opening, saving or asking: the window's activations on the way (a
    // dialog closing) look at nothing.
    bool busy_ = false;
    class BusyGuard {
    public:
        explicit BusyGuard(bool &busy) : busy_(busy), was_(std::exchange(busy, true)) {}
        ~BusyGuard() { busy_ = was_; }
        BusyGuard(const BusyGuard &) = delete;
        BusyGuard &operator=(const BusyGuard &) = delete;

    private:
        bool &busy_;
        bool was_;
    };
};

} // namespace vell
