#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace vell::artwork {

// The sizes desktops ask an application's icon in.
inline constexpr int IconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Drawn in code so that every size is sharp and nothing binary is kept.
QPixmap appIcon(int size);
// The same without a display, for the icon files installed with the program.
QImage appIconImage(int size);
QIcon appIconSet();
// The about box's picture, 330 x 191.
QPixmap aboutPicture();

} // namespace vell::artwork
