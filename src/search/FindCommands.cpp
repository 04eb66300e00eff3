#include "editor/Editeur.h"

namespace vell {

// Placeholder until the search work lands.
void Editeur::M24_Click() {}
void Editeur::M25_Click() {}

} // namespace vell
