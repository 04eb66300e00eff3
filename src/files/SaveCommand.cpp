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
constexpr std::int32_t SaveFlags = cdl::OFNPathMustExist | cdl::OFNHideReadOnly | cdl::OFNOverwritePrompt;

const QString UnmappableQuestion =
    QStringLiteral("Le texte contient des caractères qui ne peuvent pas être enregistrés dans ce fichier ; "
                   "ils seront remplacés par « ? ». Enregistrer quand même ?");
struct SaveDeclined {};

} // namespace

bool Editeur::confirmUnmappable()
{
    platform_.screen.setMousePointer(pointer::Default);
    const bool yes = platform_.messageBox.show(UnmappableQuestion, msgbox::YesNoQuestion, AppTitle) == msgbox::Yes;
    platform_.screen.setMousePointer(pointer::Hourglass);
    return yes;
}

void Editeur::M12_Click()
{
    QString path;
    try {
        Dial.CancelError = true;
        Dial.Flags = SaveFlags;
        Dial.DialogTitle = QStringLiteral("Enregistrer");
        Dial.FileName = state_.CurrentPath;
        Dial.DefaultExt = QStringLiteral("txt");
        Dial.Filter = files::dialogFilter();
        Dial.InitDir = platform_.process.currentDirectory();
        Dial.setAction(cdl::ActionSaveAs);
        platform_.process.doEvents();
        path = Dial.FileName;
    } catch (const PlatformError &) {
        state_.SaveAbandoned = 1;
        platform_.screen.setMousePointer(pointer::Default);
        return;
    }

    platform_.screen.setMousePointer(pointer::Hourglass);
    try {
        // Written beside the file and put in its place only once on disk:
        // a failure, or a No below, leaves the old file whole.
        fileSystem().replaceFile(path, [this](const ByteWriter &write) {
            // Characters pasted from elsewhere would silently become "?".
            // Counted while writing, so the text is read once; asked before
            // the new bytes take the file's place.
            if (files::writeText(Texte1(), state_.characterSet, write) > 0 && !confirmUnmappable())
                throw SaveDeclined();
        });
    } catch (const SaveDeclined &) {
        state_.SaveAbandoned = 1;
        platform_.screen.setMousePointer(pointer::Default);
        return;
    } catch (const PlatformError &e) {
        // Reported, and counted as not saved, so that New and Quit stop
        // instead of dropping the text.
        showFileError(e);
        state_.SaveAbandoned = 1;
        platform_.screen.setMousePointer(pointer::Default);
        return;
    }
    state_.Modified = 0;
    state_.CurrentPath = path;
    platform_.window.setCaption(titleFor(trimSpacesRight(state_.CurrentPath)));
    platform_.screen.setMousePointer(pointer::Default);
}

} // namespace vell
