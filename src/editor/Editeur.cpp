#include "editor/Editeur.h"

#include "editor/TextUtil.h"
#include "files/Files.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/PlatformError.h"
#include "platform/Process.h"
#include "platform/Screen.h"
#include "platform/Twips.h"

#include <new>
#include <system_error>

namespace vell {

Editeur::Editeur(const Platform &platform) : Dial(*platform.dialogs), platform_(platform) {}

bool Editeur::initiallyEnabled(MenuItem item)
{
    for (MenuItem m : DocumentCommands)
        if (m == item)
            return false;
    return true;
}

QString Editeur::titleFor(const QString &path)
{
    return AppTitle + QStringLiteral(" - ") + path.toUpper();
}

void Editeur::enableDocumentCommands(bool enabled)
{
    for (MenuItem m : DocumentCommands)
        platform_.window->setMenuEnabled(m, enabled);
}

void Editeur::Form_Load()
{
    state.PrefRed = 0;
    state.PrefGreen = 0;
    state.PrefBlue = 0;
    state.PrefFontName = Texte1().fontName();
    roundToInt16(Texte1().fontSize(), state.PrefFontSize);
    state.PrefBold = QStringLiteral("NON");
    state.PrefPattern = QStringLiteral("*.TXT");
    state.PrefDirectory = QStringLiteral("c:\\");

    LoadSettings();

    skipOnFailure([&] {
        const QString commandLine = platform_.process->commandLine();
        if (trimSpaces(commandLine).isEmpty())
            return;
        OpenCommandLineFile(commandLine);
    });
}

void Editeur::Form_Resize()
{
    const double height = platform_.window->height();
    const double width = platform_.window->width();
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
    state.Modified = 1;
    if (!trimSpacesRight(state.CurrentPath).isEmpty())
        return;
    state.CurrentPath = QStringLiteral("texte.txt");
    platform_.window->setCaption(titleFor(trimSpacesRight(state.CurrentPath)));
    enableDocumentCommands(true);
}

void Editeur::textKeyPress(char16_t &)
{
    state.Modified = 1;
    platform_.window->setMenuEnabled(MenuItem::M12, true);
}

void Editeur::ResetDocument()
{
    Texte1().setText(QString());
    state.Modified = 0;
    state.CurrentPath.clear();
    platform_.window->setCaption(AppTitle);
    enableDocumentCommands(false);
}

void Editeur::M41_Click()
{
    platform_.window->showAboutBox();
}

bool Editeur::guarded(const std::function<void()> &handler)
{
    // Copies that share the texts: cheap enough for every event.
    const EditorState before = state;
    const QString endMessage = EndMessage;
    const float dragX = DragX, dragY = DragY;
    try {
        handler();
        return true;
    } catch (const std::bad_alloc &) {
    } catch (const std::system_error &) {
    }
    state = before;
    EndMessage = endMessage;
    DragX = dragX;
    DragY = dragY;
    tellShortage();
    return false;
}

void Editeur::tellShortage()
{
    try {
        platform_.screen->setMousePointer(pointer::Default);
        const PlatformError shortage = fileError(error::OutOfMemory);
        platform_.messageBox->show(shortage.description(), msgbox::OkExclamation, files::errorTitle(shortage.number()));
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
