#pragma once

#include "platform/MenuItems.h"

namespace vell {

// The confirmation panel's buttons: "&Oui", "&Non", "&Annuler".
enum class PanelButton { Yes, No, Cancel };
// Where a press on the panel landed: its own surface or its title strip.
enum class PanelPart { Surface, TitleStrip };

// What the main window and its confirmation panel report to the behaviour
// behind them; the text area reports through TextControlEvents. Each call
// runs its handler to the end before it returns, and a handler cut short
// for lack of memory is told to the user and undone, so the window goes on.
class MainWindowEvents {
public:
    virtual ~MainWindowEvents() = default;
    virtual void click(MenuItem item) = 0;
    // The window was shown or its size changed.
    virtual void resized() = 0;
    // The window became the active one again (the user came back to it),
    // once whatever was under way when it did has ended.
    virtual void activated() {}
    // A close by the close box, the system menu or the desktop; true keeps
    // the window open.
    virtual bool closeRequested() = 0;
    // The window goes away; whatever unloads it, this runs once.
    virtual void unloading() = 0;
    virtual bool unloaded() const = 0;

    virtual void panelButtonClicked(PanelButton button) = 0;
    // A press that begins a drag of the panel, at a point in twips inside
    // the pressed part.
    virtual void panelPressed(PanelPart part, double xTwips, double yTwips) = 0;
    // The panel dropped on the text area, at a point in twips inside it.
    virtual void panelDropped(double xTwips, double yTwips) = 0;
};

} // namespace vell
