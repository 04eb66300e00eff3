#include "editor/Editeur.h"

#include "files/Files.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/PlatformError.h"
#include "platform/Process.h"
#include "platform/Screen.h"
#include "platform/Twips.h"
#include "shared/TextUtil.h"

#include <new>
#include <system_error>

namespace vell {

Editeur::Editeur(const Platform &platform)
    : platform_(platform), Dial(platform.dialogs), find_(platform.text, platform.window, platform.messageBox, state_),
      replace_(platform.text, platform.clipboard, platform.window, platform.messageBox, state_, fields_),
      settings_(platform.text, platform.fileSystem, platform.process, state_), fontColour_(platform.text, Dial, state_),
      print_(platform.text, Dial, platform.screen, platform.process, platform.printer)
{
}

void Editeur::enableDocumentCommands(bool enabled)
{
    for (MenuItem m : DocumentCommands)
        platform_.window.setMenuEnabled(m, enabled);
}

void Editeur::Form_Load()
{
    state_.PrefRed = 0;
    state_.PrefGreen = 0;
    state_.PrefBlue = 0;
    state_.PrefFontName = Texte1().fontName();
    roundToInt16(Texte1().fontSize(), state_.PrefFontSize);
    state_.PrefBold = QStringLiteral("NON");
    state_.PrefPattern = QStringLiteral("*.TXT");
    state_.PrefDirectory = QStringLiteral("c:\\");

    LoadSettings();

    skipOnFailure([&] {
        const QString commandLine = platform_.process.commandLine();
        if (trimSpaces(commandLine).isEmpty())
            return;
        OpenCommandLineFile(commandLine);
    });
}

void Editeur::Form_Resize()
{
    const double height = platform_.window.height();
    const double width = platform_.window.width();
    skipOnFailure([&] { Texte1().setTop(0); });
    skipOnFailure([&] { Texte1().setLeft(0); });
    skipOnFailure([&] { Texte1().setHeight(height - 680); });
    skipOnFailure([&] { Texte1().setWidth(width - 140); });
}

void Editeur::Form_Unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    SaveSettings();
}

void Editeur::textChange()
{
    // Every change counts, not only typed characters: otherwise New and Quit
    // would drop a deletion or an undo without asking.
    state_.Modified = 1;
    if (!trimSpacesRight(state_.CurrentPath).isEmpty())
        return;
    state_.CurrentPath = QStringLiteral("texte.txt");
    platform_.window.setCaption(titleFor(trimSpacesRight(state_.CurrentPath)));
    enableDocumentCommands(true);
}

void Editeur::textKeyPress(char16_t &)
{
    state_.Modified = 1;
    platform_.window.setMenuEnabled(MenuItem::M12, true);
}

void Editeur::ResetDocument()
{
    Texte1().setText(QString());
    state_.Modified = 0;
    state_.CurrentPath.clear();
    platform_.window.setCaption(AppTitle);
    enableDocumentCommands(false);
}

void Editeur::M41_Click()
{
    platform_.window.showAboutBox();
}

bool Editeur::guarded(const std::function<void()> &handler)
{
    // Copies that share the texts: cheap enough for every event.
    const EditorState before = state_;
    const MainWindowFields fieldsBefore = fields_;
    try {
        handler();
        return true;
    } catch (const std::bad_alloc &) {
    } catch (const std::system_error &) {
    }
    state_ = before;
    fields_ = fieldsBefore;
    tellShortage();
    return false;
}

void Editeur::tellShortage()
{
    try {
        platform_.screen.setMousePointer(pointer::Default);
        const PlatformError shortage = fileError(error::OutOfMemory);
        platform_.messageBox.show(shortage.description(), msgbox::OkExclamation, files::errorTitle(shortage.number()));
    } catch (const std::exception &) {
        // Too short even to say so: the state is back, which is what matters.
    }
}

void Editeur::textShortOfMemory()
{
    tellShortage();
}

void Editeur::click(MenuItem item)
{
    guarded([&] { dispatch(item); });
}

void Editeur::dispatch(MenuItem item)
{
    switch (item) {
    case MenuItem::M10: M10_Click(); break;
    case MenuItem::M11: M11_Click(); break;
    case MenuItem::M12: M12_Click(); break;
    case MenuItem::M14: M14_Click(); break;
    case MenuItem::M15: M15_Click(); break;
    case MenuItem::M13: M13_Click(); break;
    case MenuItem::M21: M21_Click(); break;
    case MenuItem::M22: M22_Click(); break;
    case MenuItem::M23: M23_Click(); break;
    case MenuItem::M24: M24_Click(); break;
    case MenuItem::M25: M25_Click(); break;
    case MenuItem::M26: M26_Click(); break;
    case MenuItem::M31: M31_Click(); break;
    case MenuItem::m32: m32_Click(); break;
    case MenuItem::M41: M41_Click(); break;
    }
}

} // namespace vell
