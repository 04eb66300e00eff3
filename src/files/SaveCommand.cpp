#include "editor/Editeur.h"

namespace vell {

// Placeholder until the files work lands.
void Editeur::M12_Click() {}

} // namespace vell
