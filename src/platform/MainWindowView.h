#pragma once

#include "platform/MenuItems.h"
#include "platform/SearchDialogHandlers.h"

#include <QString>

namespace vell {

// Controls that handlers show, hide, move and bring to the front.
namespace control {
inline constexpr int Image1 = 1;
} // namespace control

class MovableControl {
public:
    virtual ~MovableControl() = default;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    virtual void bringToFront() = 0;
    // Starts dragging the control: its outline follows the pointer until the
    // button is released, and a release over the text area raises the text
    // area's drop event. Returns at once; the drop comes from a later event.
    virtual void beginDrag() = 0;
    // Twips, in the parent window.
    virtual void move(double leftTwips, double topTwips) = 0;
    virtual double left() const = 0;
    virtual double top() const = 0;
};

// The main window as its handlers see it.
class MainWindowView {
public:
    virtual ~MainWindowView() = default;
    virtual void setCaption(const QString &caption) = 0;
    virtual void setMenuEnabled(MenuItem item, bool enabled) = 0;
    // Outer size in twips, frame, title bar and menu bar included.
    virtual double width() const = 0;
    virtual double height() const = 0;
    // Closes the main window; its unload runs and then the process ends.
    virtual void unload() = 0;
    // Modal windows; each showing creates the window anew.
    virtual void showAboutBox() = 0;
    virtual void showSearchDialog(SearchDialogHandlers &handlers) = 0;
    virtual void showReplaceDialog(ReplaceDialogHandlers &handlers) = 0;
    // The replace confirmation panel.
    virtual MovableControl &confirmPanel() = 0;
};

} // namespace vell
