#pragma once

#include "platform/Twips.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cmath>

namespace vell {

// Twips follow the logical resolution, so layouts keep their proportions
// on high-resolution screens.
inline double logicalDpi(const QWidget *w)
{
    return w ? w->logicalDpiX() : 96.0;
}

inline int px(double twips, const QWidget *w)
{
    return int(std::lround(twipsToPixels(twips, logicalDpi(w))));
}

inline double twips(double pixels, const QWidget *w)
{
    return pixelsToTwips(pixels, logicalDpi(w));
}

inline QRect pxRect(double left, double top, double width, double height, const QWidget *w)
{
    return QRect(px(left, w), px(top, w), px(width, w), px(height, w));
}

// Places a top-level window so that its outer frame has the given place
// and size in twips.
void placeTopLevel(QWidget *window, double left, double top, double width, double height);

} // namespace vell
