#pragma once

#include <QString>

namespace vell {

struct EditorState;

namespace settings {

// Turns `result`, a colour value written in decimal, into its components
// as hexadecimal pairs, red first ("RRGGBB"), and stores them in the
// preferences' red, green and blue.
void Epluche(QString &result, EditorState &state);

} // namespace settings
} // namespace vell
