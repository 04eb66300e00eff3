#include "editor/Editeur.h"

#include "files/Files.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/PlatformError.h"
#include "platform/Process.h"
#include "platform/Screen.h"
#include "shared/TextUtil.h"

namespace vell {

namespace {
constexpr std::int32_t OpenFlags = cdl::OFNFileMustExist | cdl::OFNPathMustExist | cdl::OFNHideReadOnly;
} // namespace

void Editeur::openedAs(const QString &path)
{
    state_.CurrentPath = path;
    platform_.window.setMenuEnabled(MenuItem::M12, true);
    platform_.window.setCaption(titleFor(path));
    for (MenuItem m : DocumentCommands)
        if (m != MenuItem::M12)
            platform_.window.setMenuEnabled(m, true);
}

void Editeur::M11_Click()
{
    // Asks first, as New does: the Open would otherwise drop unsaved text.
    if (!offerToSave())
        return;

    QString path;
    try {
        Dial.CancelError = true;
        Dial.FileName.clear();
        Dial.DefaultExt = QStringLiteral("txt");
        Dial.Filter = files::dialogFilter();
        Dial.InitDir = platform_.process.currentDirectory();
        Dial.Flags = OpenFlags;
        Dial.DialogTitle = QStringLiteral("Ouvrir");
        Dial.setAction(cdl::ActionOpen);
        platform_.process.doEvents();
        path = Dial.FileName;
    } catch (const PlatformError &) {
        platform_.screen.setMousePointer(pointer::Default);
        return;
    }

    openChosen(path);
}

void Editeur::openChosen(const QString &path)
{
    try {
        platform_.screen.setMousePointer(pointer::Hourglass);
        // The whole file is read before the text is touched, so that a file
        // that cannot be read, or is too large, leaves the text as it was.
        state_.characterSet = files::loadFile(Texte1(), fileSystem(), path);
        openedAs(path);
        state_.Modified = 0;
        platform_.screen.setMousePointer(pointer::Default);
    } catch (const PlatformError &e) {
        showFileError(e);
        platform_.screen.setMousePointer(pointer::Default);
    }
}

void Editeur::textFilesDropped(const QStringList &paths)
{
    // Opens as the menu's Open does, once asked about unsaved text; the
    // first file of several.
    guarded([&] {
        if (paths.isEmpty() || !offerToSave())
            return;
        openChosen(paths.front());
    });
}

void Editeur::OpenCommandLineFile(const QString &commandLine)
{
    QString text = commandLine;
    text.remove(QLatin1Char('"'));
    try {
        const QString path = trimSpaces(text);
        platform_.screen.setMousePointer(pointer::Hourglass);
        // Read whole, as the menu's Open does: a cut text would be saved
        // back over the full file.
        state_.characterSet = files::loadFile(Texte1(), fileSystem(), path);
        openedAs(path);
        platform_.screen.setMousePointer(pointer::Default);
    } catch (const PlatformError &) {
        platform_.screen.setMousePointer(pointer::Default);
    }
}

void Editeur::showFileError(const PlatformError &e)
{
    platform_.messageBox.show(e.description(), msgbox::OkExclamation, errorTitle(e.number()));
}

FileSystem &Editeur::fileSystem() const
{
    return platform_.fileSystem;
}

} // namespace vell
