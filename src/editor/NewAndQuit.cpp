#include "editor/Editeur.h"

#include "platform/MainWindowView.h"

namespace vell {

void Editeur::M10_Click()
{
    if (files_.offerToSave())
        ResetDocument();
}

void Editeur::M13_Click()
{
    // Unloading also after a completed save, so that the settings file keeps
    // the font and colour chosen during the run.
    if (files_.offerToSave())
        platform_.window.unload();
}

bool Editeur::Form_QueryUnload()
{
    // The close box asks as Quit does; true keeps the window open.
    return !files_.offerToSave();
}

} // namespace vell
