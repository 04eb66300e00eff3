#pragma once

#include <QIcon>
#include <QPixmap>

namespace vell::artwork {

// Drawn in code so that every size is sharp and nothing binary is kept.
QPixmap appIcon(int size);
QIcon appIconSet();
// The about box's picture, 330 x 191.
QPixmap aboutPicture();

} // namespace vell::artwork
