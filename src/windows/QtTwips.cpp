#include "windows/QtTwips.h"

namespace vell {

void placeTopLevel(QWidget *window, double left, double top, double width, double height)
{
    const QRect outer = pxRect(left, top, width, height, window);
    // Before the window manager has framed the window the frame is unknown;
    // the difference is zero then and the inside takes the whole size.
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    window->move(outer.topLeft());
    window->resize(outer.size() - frame);
}

} // namespace vell
