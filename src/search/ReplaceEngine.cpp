#include "editor/Editeur.h"

namespace vell {

// Placeholder until the search work lands.
void Editeur::M26_Click() {}
void Editeur::ReplaceLoop() {}
void Editeur::Cde_Oui_Click() {}
void Editeur::Cde_Non_Click() {}
void Editeur::Cde_Annul_Click() {}
void Editeur::Image1_MouseDown(double, double) {}
void Editeur::SSPanel2_MouseDown(double, double) {}
void Editeur::textDragDrop(int, double, double) {}

} // namespace vell
