/*
 * Opens files into the document, whether they come from the dialog, a drop, the command line or a
 * reload after a change on disk. Each way ends in openPath(), which loads the text first and only
 * then updates the state, menus, caption and listeners. The dialog and a drop pass through
 * offerToSave() beforehand, while a reload is offered only when nothing is unsaved. What
 * openPath() keeps in `known_` is what windowActivated() later compares with the disk.
 */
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
#include "shared/DocumentCommands.h"
#include "shared/EditorState.h"
#include "shared/TextUtil.h"
#include "shared/Title.h"

#include <QFileInfo>

namespace vell {

namespace {
constexpr std::int32_t OpenFlags = cdl::OFNFileMustExist | cdl::OFNPathMustExist | cdl::OFNHideReadOnly;
} // namespace

void FileCommands::open()
{
    // Guards nest: save() and openPath() take their own, and each puts back the value it found, so
    // `busy_` stays true until this outermost one ends.
    const BusyGuard busy(busy_);
    // Asks first, as New does: the Open would otherwise drop unsaved text.
    if (offerToSave() == UnsavedAnswer::Stay)
        return;

    QString path;
    try {
        // With this set, a cancelled dialog arrives as the PlatformError caught below. save() uses
        // the same dialog object, so each command sets its fields afresh.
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
    const BusyGuard busy(busy_);
    // The empty list is tested first: such a drop asks nothing, and front() below has an element.
    if (paths.isEmpty() || offerToSave() == UnsavedAnswer::Stay)
        return;
    openPath(paths.front(), OpenWay::Chosen);
}

void FileCommands::openCommandLine(const QString &commandLine)
{
    QString text = commandLine;
    // Quotes go before the trim, so that spaces just inside them are trimmed too: `" a b.txt "`
    // gives `a b.txt`.
    text.remove(QLatin1Char('"'));
    openPath(trimSpaces(text), OpenWay::CommandLine);
}

void FileCommands::openPath(const QString &path, OpenWay way)
{
    const BusyGuard busy(busy_);
    try {
        screen_.setMousePointer(pointer::Hourglass);
        // The new text is made aside and replaces the old one only once
        // whole, so that a file that cannot be read, or is too large, leaves
        // the text as it was; from the command line too, or a cut text would
        // be saved back over the full file.
        const files::LoadedFile loaded = files::loadFile(text_, fileSystem_, path);
        // Reached only when loadFile() did not throw, so after a failed load the state still
        // describes the old text.
        state_.characterSet = loaded.characterSet;
        state_.byteOrderMark = loaded.byteOrderMark;
        if (loaded.stamp)
            known_ = files::KnownFile{path, *loaded.stamp, loaded.fingerprint};
        else
            known_.reset();
        declined_.reset();
        openedAs(path);
        if (way == OpenWay::Chosen)
            state_.Modified = 0;
        events_.textOpened(path, loaded.fingerprint, loaded.characterSet, loaded.byteOrderMark);
        screen_.setMousePointer(pointer::Default);
    } catch (const PlatformError &e) {
        if (way == OpenWay::Chosen)
            showFileError(e);
        screen_.setMousePointer(pointer::Default);
    }
}

void FileCommands::windowActivated()
{
    // A reload would drop unsaved text, so a modified document is left to the question save() asks
    // through mayReplace().
    if (busy_ || state_.Modified == 1 || !known_ || known_->path != state_.CurrentPath)
        return;
    FileStamp now;
    const files::DiskChange change = files::changeOnDisk(fileSystem_, *known_, now);
    if (change == files::DiskChange::None)
        known_->stamp = now; // only touched: the next look costs no read
    // An empty `declined_` equals no stamp, so a first change is offered.
    if (change != files::DiskChange::Changed || declined_ == now)
        return;
    bool reload;
    {
        const BusyGuard busy(busy_);
        reload = messageBox_.show(fileChangedText(ChangedOnDisk), msgbox::YesNoQuestion, AppTitle) == msgbox::Yes;
    }
    // Set on Yes too: a reload that succeeds clears it, and one that fails is not offered again
    // for the same stamp.
    declined_ = now;
    if (reload)
        openPath(known_->path, OpenWay::Chosen);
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

const QString FileCommands::ChangedBeforeSave =
    QStringLiteral("Le fichier « %1 » a été modifié par un autre programme depuis son ouverture. "
                   "L'enregistrer quand même et perdre ces modifications ?");
const QString FileCommands::ChangedOnDisk =
    QStringLiteral("Le fichier « %1 » a été modifié par un autre programme. Le recharger ?");

QString FileCommands::fileChangedText(const QString &format) const
{
    // Needs `known_` to be set; both callers return early when it is not.
    return format.arg(QFileInfo(known_->path).fileName());
}

} // namespace vell
