#include "files/FileCommands.h"

#include "files/DialogFilter.h"
#include "files/FileCommandEvents.h"
#include "files/TextLoad.h"
#include "platform/CommonDialog.h"
#include "platform/MainWindowView.h"
#include "platform/MessageBox.h"
#include "platform/PlatformError.h"
#include "platform/Process.h"
#include "platform/Screen.h"
#include "platform/WorkProgress.h"
#include "shared/DocumentCommands.h"
#include "shared/EditorState.h"
#include "shared/TextUtil.h"
#include "shared/Title.h"

namespace vell {

namespace {
constexpr std::int32_t OpenFlags = cdl::OFNFileMustExist | cdl::OFNPathMustExist | cdl::OFNHideReadOnly;
} // namespace

void FileCommands::open()
{
    // Asks first, as New does: the Open would otherwise drop unsaved text.
    if (offerToSave() == UnsavedAnswer::Stay)
        return;

    QString path;
    try {
        dial_.CancelError = true;
        dial_.FileName.clear();
        dial_.DefaultExt = QStringLiteral("txt");
        dial_.Filter = files::dialogFilter();
        dial_.InitDir = process_.currentDirectory();
        dial_.Flags = OpenFlags;
        dial_.DialogTitle = QStringLiteral("Ouvrir");
        dial_.setAction(cdl::ActionOpen);
        process_.doEvents();
        path = dial_.FileName;
    } catch (const PlatformError &) {
        screen_.setMousePointer(pointer::Default);
        return;
    }

    openPath(path, OpenWay::Chosen);
}

void FileCommands::openDropped(const QStringList &paths)
{
    if (paths.isEmpty() || offerToSave() == UnsavedAnswer::Stay)
        return;
    openPath(paths.front(), OpenWay::Chosen);
}

void FileCommands::openCommandLine(const QString &commandLine)
{
    QString text = commandLine;
    text.remove(QLatin1Char('"'));
    openPath(trimSpaces(text), OpenWay::CommandLine);
}

void FileCommands::openPath(const QString &path, OpenWay way)
{
    try {
        screen_.setMousePointer(pointer::Hourglass);
        // The new text is made aside and replaces the old one only once
        // whole, so that a file that cannot be read, or is too large, leaves
        // the text as it was; from the command line too, or a cut text would
        // be saved back over the full file.
        const files::LoadedFile loaded = [&] {
            ProgressWhile shown(progress_, progresstext::opening(path));
            return files::loadFile(text_, fileSystem_, path, shown.tick());
        }();
        state_.characterSet = loaded.characterSet;
        openedAs(path);
        if (way == OpenWay::Chosen)
            state_.Modified = 0;
        events_.textOpened(path, loaded.fingerprint, loaded.characterSet);
        screen_.setMousePointer(pointer::Default);
    } catch (const WorkCancelled &) {
        // Stopped by the user, who knows it: the text stays, unsaid.
        screen_.setMousePointer(pointer::Default);
    } catch (const PlatformError &e) {
        if (way == OpenWay::Chosen)
            showFileError(e);
        screen_.setMousePointer(pointer::Default);
    }
}

void FileCommands::openedAs(const QString &path)
{
    state_.CurrentPath = path;
    window_.setMenuEnabled(MenuItem::M12, true);
    window_.setCaption(titleFor(path));
    for (MenuItem m : DocumentCommands)
        if (m != MenuItem::M12)
            window_.setMenuEnabled(m, true);
}

void FileCommands::showFileError(const PlatformError &e)
{
    messageBox_.show(e.description(), msgbox::OkExclamation, errorTitle(e.number()));
}

} // namespace vell
