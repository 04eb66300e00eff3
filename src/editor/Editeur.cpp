/*
 * Carries the main window's life from load to unload, and the state that goes with the document.
 * Form_Load sets defaults, loads the settings, then takes either a recovered text or the
 * command-line file. While the window lives, textChange marks the document modified and names it
 * if needed, and ResetDocument takes it back to empty and unnamed. Form_Unload ends the journal
 * and saves the settings, once.
 */
#include "editor/Editeur.h"

#include "platform/PlatformError.h"
#include "platform/Process.h"
#include "platform/Twips.h"
#include "shared/TextUtil.h"

namespace vell {

// Members are built in the order the header declares them, not the order written here. The
// commands keep references to state_, and files_ reports to journal_, so both must stay declared
// before their users.
Editeur::Editeur(const Platform &platform)
    : platform_(platform), Dial(platform.dialogs),
      clipboard_(platform.text, platform.clipboard, platform.screen, state_),
      journal_(platform.text, platform.journalStorage, platform.events, platform.messageBox, platform.screen,
               platform.window, platform.process, state_, platform.progress),
      files_(platform.text, platform.fileSystem, Dial, platform.process, platform.screen, platform.messageBox,
             platform.window, state_, journal_, platform.progress),
      find_(platform.text, platform.window, platform.messageBox, platform.screen, state_, platform.progress),
      replace_(platform.text, platform.clipboard, platform.window, platform.messageBox, platform.screen, state_,
               fields_, platform.progress),
      settings_(platform.text, platform.fileSystem, platform.process, state_), fontColour_(platform.text, Dial, state_),
      print_(platform.text, Dial, platform.screen, platform.process, platform.printer, platform.progress)
{
}

void Editeur::enableDocumentCommands(bool enabled)
{
    for (MenuItem m : DocumentCommands)
        platform_.window.setMenuEnabled(m, enabled);
}

void Editeur::Form_Load()
{
    // The defaults come before LoadSettings, so that whatever it leaves untouched still has a
    // value.
    state_.PrefRed = 0;
    state_.PrefGreen = 0;
    state_.PrefBlue = 0;
    state_.PrefFontName = Texte1().fontName();
    roundToInt16(Texte1().fontSize(), state_.PrefFontSize);
    state_.PrefBold = QStringLiteral("NON");
    state_.PrefPattern = QStringLiteral("*.TXT");
    state_.PrefDirectory = QStringLiteral("c:\\");

    LoadSettings();

    // Before the command-line file, which a text that comes back replaces.
    if (journal_.offerRecovery()) {
        // Without a fingerprint the text did not begin from known file bytes, so files_ is told
        // nothing.
        if (journal_.recoveredFrom())
            files_.cameBackFrom(state_.CurrentPath, *journal_.recoveredFrom());
        return;
    }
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
    // A window height of 5000 gives the text 4320, and a width of 8000 gives it 7860. Below 680 or
    // 140 the result is negative.
    skipOnFailure([&] { Texte1().setHeight(height - 680); });
    skipOnFailure([&] { Texte1().setWidth(width - 140); });
}

void Editeur::Form_Unload()
{
    if (unloaded_)
        return;
    // Set before the work, so that a second unload returns at once, even if the first one failed
    // halfway.
    unloaded_ = true;
    journal_.ending();
    SaveSettings();
}

void Editeur::endRequested()
{
    guarded([this] {
        journal_.endingWithoutQuestion();
        // This also sets unloaded_, so an unloading event that follows does nothing more.
        Form_Unload();
    });
}

void Editeur::textChange()
{
    // Every change counts, not only typed characters: otherwise New and Quit
    // would drop a deletion or an undo without asking.
    state_.Modified = 1;
    // A name made only of spaces counts as none. Once the default name is set, later changes
    // return here.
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
    // Emptied first: a change reported by the control runs textChange, which sets Modified to 1
    // and may name the document. The lines below then clear both.
    Texte1().setText(QString());
    state_.Modified = 0;
    state_.CurrentPath.clear();
    state_.characterSet = CharacterSet::Windows1252;
    state_.byteOrderMark = false;
    files_.forgetFile();
    platform_.window.setCaption(AppTitle);
    enableDocumentCommands(false);
}

void Editeur::M41_Click()
{
    platform_.window.showAboutBox();
}

} // namespace vell
