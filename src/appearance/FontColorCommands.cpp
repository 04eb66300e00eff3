#include "editor/Editeur.h"

namespace vell {

// Placeholder until the appearance work lands.
void Editeur::M31_Click() {}
void Editeur::m32_Click() {}

} // namespace vell
