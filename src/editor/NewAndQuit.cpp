#include "editor/Editeur.h"

#include "platform/MessageBox.h"

namespace vell {

bool Editeur::offerToSave()
{
    state_.SaveAbandoned = 0;
    if (state_.Modified != 1)
        return true;
    const msgbox::Answer answer =
        platform_.messageBox.show(QStringLiteral("Enregistrer maintenant ?"), msgbox::YesNoCancelQuestion, AppTitle);
    if (answer == msgbox::Yes) {
        M12_Click();
        return state_.SaveAbandoned == 0;
    }
    return answer == msgbox::No;
}

void Editeur::M10_Click()
{
    if (offerToSave())
        ResetDocument();
}

void Editeur::M13_Click()
{
    // Unloading also after a completed save, so that the settings file keeps
    // the font and colour chosen during the run.
    if (offerToSave())
        platform_.window.unload();
}

bool Editeur::Form_QueryUnload()
{
    // The close box asks as Quit does; true keeps the window open.
    return !offerToSave();
}

} // namespace vell
