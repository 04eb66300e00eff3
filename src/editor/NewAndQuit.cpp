#include "editor/Editeur.h"

#include "platform/MainWindowView.h"

namespace vell {

void Editeur::M10_Click()
{
    if (files_.offerToSave() == UnsavedAnswer::Stay)
        return;
    // Let go first, so that emptying the text starts no journal.
    journal_.dropped();
    ResetDocument();
    journal_.startedEmpty();
}

void Editeur::M13_Click()
{
    // Unloading also after a completed save, so that the settings file keeps
    // the font and colour chosen during the run.
    if (mayEnd())
        platform_.window.unload();
}

bool Editeur::Form_QueryUnload()
{
    // The close box asks as Quit does; true keeps the window open.
    return !mayEnd();
}

bool Editeur::mayEnd()
{
    const UnsavedAnswer answer = files_.offerToSave();
    if (answer == UnsavedAnswer::LetGo)
        journal_.dropped();
    return answer != UnsavedAnswer::Stay;
}

} // namespace vell
