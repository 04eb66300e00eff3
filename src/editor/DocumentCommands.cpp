#include "editor/Editeur.h"

namespace vell {

// Placeholder until the files work lands: New, Quit and the close question.
void Editeur::M10_Click() { ResetDocument(); }
void Editeur::M13_Click() { platform().window->unload(); }
bool Editeur::Form_QueryUnload() { return false; }

} // namespace vell
