#include "editor/Editeur.h"

namespace vell {

// Placeholder until the files work lands.
void Editeur::M11_Click() {}
void Editeur::OpenCommandLineFile(const QString &) {}

} // namespace vell
