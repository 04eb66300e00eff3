#include "editor/Editeur.h"

namespace vell {

// Placeholder until the printing work lands.
void Editeur::M14_Click() {}
void Editeur::M15_Click() {}

} // namespace vell
