#pragma once

#include <QColor>
#include <QPixmap>

#include <array>

namespace vell::artwork {

// The 16 colours the buttons' pictures are drawn with.
const std::array<QColor, 16> &sixteenColours();

// 16 x 16 pictures beside the search and replace dialogs' captions.
QPixmap searchPicture(); // a white page under a magnifying glass
QPixmap cancelPicture(); // a dark red cross
QPixmap tickPicture();   // a dark green tick

} // namespace vell::artwork
