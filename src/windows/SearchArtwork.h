#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <array>

namespace vell::artwork {

// The 16 colours the buttons' pictures are drawn with.
const std::array<QColor, 16> &sixteenColours();

// 16 x 16 pictures beside the search and replace dialogs' captions.
QPixmap searchPicture(); // a white page under a magnifying glass
QPixmap cancelPicture(); // a dark red cross
QPixmap tickPicture();   // a dark green tick

// A picture for a button, its pixels repeated for high-resolution screens
// so that it stays sharp in its sixteen colours.
QIcon buttonIcon(const QPixmap &picture);

} // namespace vell::artwork
