#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include <cstdint>

class QWidget;

namespace vell {

// The font the windows were designed in; its substitute is set up at start.
QFont designFont(double points = 8.25, bool bold = true);

// A colour value 0x00BBGGRR, or with the high bit set the number of a
// system colour, drawn as the desktop's palette has it.
QColor colourFromValue(std::uint32_t value);

// One colour of a widget's palette.
void setColour(QWidget *widget, QPalette::ColorRole role, std::uint32_t value);

} // namespace vell
