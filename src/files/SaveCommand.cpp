#include "files/FileCommands.h"

#include "files/DialogFilter.h"
#include "files/FileCommandEvents.h"
#include "files/Fingerprint.h"
#include "files/TextWrite.h"
#include "platform/CommonDialog.h"
#include "platform/FileSystem.h"
#include "platform/MainWindowView.h"
#include "platform/MessageBox.h"
#include "platform/PlatformError.h"
#include "platform/Process.h"
#include "platform/Screen.h"
#include "shared/EditorState.h"
#include "shared/TextUtil.h"
#include "shared/Title.h"

namespace vell {

namespace {
constexpr std::int32_t SaveFlags = cdl::OFNPathMustExist | cdl::OFNHideReadOnly | cdl::OFNOverwritePrompt;

const QString UnmappableQuestion =
    QStringLiteral("Le texte contient des caractères qui ne peuvent pas être enregistrés dans ce fichier ; "
                   "ils seront remplacés par « ? ». Enregistrer quand même ?");
struct SaveDeclined {};

} // namespace

UnsavedAnswer FileCommands::offerToSave()
{
    state_.SaveAbandoned = 0;
    if (state_.Modified != 1)
        return UnsavedAnswer::NothingUnsaved;
    const msgbox::Answer answer =
        messageBox_.show(QStringLiteral("Enregistrer maintenant ?"), msgbox::YesNoCancelQuestion, AppTitle);
    if (answer == msgbox::Yes) {
        save();
        return state_.SaveAbandoned == 0 ? UnsavedAnswer::Saved : UnsavedAnswer::Stay;
    }
    return answer == msgbox::No ? UnsavedAnswer::LetGo : UnsavedAnswer::Stay;
}

bool FileCommands::confirmUnmappable()
{
    screen_.setMousePointer(pointer::Default);
    const bool yes = messageBox_.show(UnmappableQuestion, msgbox::YesNoQuestion, AppTitle) == msgbox::Yes;
    screen_.setMousePointer(pointer::Hourglass);
    return yes;
}

bool FileCommands::mayReplace(const QString &path)
{
    if (!known_ || known_->path != path)
        return true;
    FileStamp now;
    if (files::changeOnDisk(fileSystem_, *known_, now) != files::DiskChange::Changed)
        return true;
    screen_.setMousePointer(pointer::Default);
    return messageBox_.show(fileChangedText(ChangedBeforeSave), msgbox::YesNoQuestion, AppTitle) == msgbox::Yes;
}

void FileCommands::save()
{
    const BusyGuard busy(busy_);
    QString path;
    try {
        dial_.CancelError = true;
        dial_.Flags = SaveFlags;
        dial_.DialogTitle = QStringLiteral("Enregistrer");
        dial_.FileName = state_.CurrentPath;
        dial_.DefaultExt = QStringLiteral("txt");
        dial_.Filter = files::dialogFilter();
        dial_.InitDir = process_.currentDirectory();
        dial_.setAction(cdl::ActionSaveAs);
        process_.doEvents();
        path = dial_.FileName;
    } catch (const PlatformError &) {
        state_.SaveAbandoned = 1;
        screen_.setMousePointer(pointer::Default);
        return;
    }

    // Another program's change would be lost without a word. Unreadable
    // counts as unchanged: the save then fails or goes through as before.
    if (!mayReplace(path)) {
        state_.SaveAbandoned = 1;
        return;
    }

    screen_.setMousePointer(pointer::Hourglass);
    files::FingerprintBuilder fingerprint;
    std::int64_t unmappable = 0;
    FileStamp written;
    try {
        // Written beside the file and put in its place only once on disk:
        // a failure, or a No below, leaves the old file whole.
        written = fileSystem_.replaceFile(path, [&](const ByteWriter &write) {
            // Characters pasted from elsewhere would silently become "?".
            // Counted while writing, so the text is read once; asked before
            // the new bytes take the file's place.
            unmappable = files::writeText(text_, state_.characterSet, state_.byteOrderMark,
                                          files::fingerprinting(write, fingerprint));
            if (unmappable > 0 && !confirmUnmappable())
                throw SaveDeclined();
        });
    } catch (const SaveDeclined &) {
        state_.SaveAbandoned = 1;
        screen_.setMousePointer(pointer::Default);
        return;
    } catch (const PlatformError &e) {
        // Reported, and counted as not saved, so that New and Quit stop
        // instead of dropping the text.
        showFileError(e);
        state_.SaveAbandoned = 1;
        screen_.setMousePointer(pointer::Default);
        return;
    }
    state_.Modified = 0;
    state_.CurrentPath = path;
    known_ = files::KnownFile{path, written, fingerprint.result()};
    declined_.reset();
    window_.setCaption(titleFor(trimSpacesRight(state_.CurrentPath)));
    events_.textSaved(path, fingerprint.result(), state_.characterSet, state_.byteOrderMark, unmappable == 0);
    screen_.setMousePointer(pointer::Default);
}

} // namespace vell
