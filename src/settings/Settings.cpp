#include "editor/Editeur.h"

namespace vell {

// Placeholder until the settings work lands.
void Editeur::LoadSettings() {}
void Editeur::SaveSettings() {}
void Editeur::Epluche(QString &) {}

} // namespace vell
