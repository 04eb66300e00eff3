/*
 * Stands between the user's actions and the handlers, so that a failure ends in a message and not
 * in the event loop. The window and panel events go through guarded, which copies state_ and
 * fields_, runs the handler and puts the copies back if it throws. Handlers can nest, because a
 * dialog lets further events in; handling_ counts them, and an activation that arrives meanwhile
 * waits in activationPending_ for the outermost one.
 */
#include "editor/Editeur.h"

#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/PlatformError.h"
#include "platform/Screen.h"
#include "platform/WorkProgress.h"

#include <new>
#include <optional>
#include <system_error>
#include <utility>

namespace vell {

bool Editeur::guarded(const std::function<void()> &handler)
{
    // Copies that share the texts: cheap enough for every event.
    const EditorState before = state_;
    // Only these two copies are put back after a failure; the text control and the journal are
    // outside them.
    const MainWindowFields fieldsBefore = fields_;
    // The destructor lowers the count on every way out. It lives to the end of guarded, so an
    // activation during the failure box below is put off too.
    struct Depth {
        int &depth;
        explicit Depth(int &d) : depth(++d) {}
        ~Depth() { --depth; }
        Depth(const Depth &) = delete;
        Depth &operator=(const Depth &) = delete;
    } depth(handling_);
    std::optional<PlatformError> failure;
    try {
        handler();
        // A click makes handling_ 1 and a resize inside its dialog makes it 2; the resize leaves
        // the flag alone, and the click consumes it. This runs inside the try, so a failure here
        // is handled like the handler's own.
        if (handling_ == 1 && std::exchange(activationPending_, false) && !unloaded_)
            files_.windowActivated();
        return true;
    } catch (const std::bad_alloc &) {
        failure = PlatformError(error::OutOfMemory);
    } catch (const std::system_error &) {
        // Failing to start a thread throws std::system_error, which is told as a shortage of
        // memory. Both of these catches must precede std::exception, which would take them first.
        failure = PlatformError(error::OutOfMemory);
    } catch (const PlatformError &e) {
        failure = e;
    } catch (const std::exception &) {
        // Whatever else a handler lets out stops here, not in the event loop.
        failure = PlatformError(error::ApplicationDefined);
    } catch (const WorkCancelled &) {
        // Work the user stopped, which its command did not catch: as it
        // was, and nothing said.
        state_ = before;
        fields_ = fieldsBefore;
        platform_.screen.setMousePointer(pointer::Default);
        return false;
    }
    // Put back before the box is shown, so that events handled while it is up see the restored
    // state and their changes are not overwritten afterwards.
    state_ = before;
    fields_ = fieldsBefore;
    tellFailure(*failure);
    return false;
}

void Editeur::activated()
{
    if (handling_ > 0) {
        activationPending_ = true;
        return;
    }
    guarded([&] { files_.windowActivated(); });
}

void Editeur::tellShortage()
{
    tellFailure(PlatformError(error::OutOfMemory));
}

void Editeur::tellFailure(const PlatformError &failure)
{
    // The callers have nothing left to fall back on, so a failure to show the box ends here.
    try {
        platform_.screen.setMousePointer(pointer::Default);
        platform_.messageBox.show(failure.description(), msgbox::OkExclamation, errorTitle(failure.number()));
    } catch (const std::exception &) {
        // Too short even to say so: the state is back, which is what matters.
    }
}

void Editeur::textShortOfMemory()
{
    tellShortage();
}

void Editeur::click(MenuItem item)
{
    // A command, not a key meant for the text: the moment to say what the
    // journal could not keep.
    guarded([&] {
        journal_.tellFailure();
        dispatch(item);
    });
}

void Editeur::resized()
{
    guarded([this] { Form_Resize(); });
}

bool Editeur::closeRequested()
{
    // Starts as true so that a handler that fails before giving its answer leaves the window open.
    bool keepOpen = true;
    guarded([&] {
        journal_.tellFailure();
        keepOpen = Form_QueryUnload();
    });
    return keepOpen;
}

void Editeur::unloading()
{
    guarded([this] { Form_Unload(); });
}

void Editeur::panelButtonClicked(PanelButton button)
{
    guarded([&] {
        switch (button) {
        case PanelButton::Yes: Cde_Oui_Click(); break;
        case PanelButton::No: Cde_Non_Click(); break;
        case PanelButton::Cancel: Cde_Annul_Click(); break;
        }
    });
}

void Editeur::panelPressed(PanelPart part, double xTwips, double yTwips)
{
    guarded([&] {
        if (part == PanelPart::Surface)
            Image1_MouseDown(xTwips, yTwips);
        else
            SSPanel2_MouseDown(xTwips, yTwips);
    });
}

void Editeur::panelDropped(double xTwips, double yTwips)
{
    // A drop on the panel takes the same path as one on the text, with Image1 given as the dragged
    // control.
    guarded([&] { textDragDrop(control::Image1, xTwips, yTwips); });
}

void Editeur::dispatch(MenuItem item)
{
    switch (item) {
    case MenuItem::M10: M10_Click(); break;
    case MenuItem::M11: M11_Click(); break;
    case MenuItem::M12: M12_Click(); break;
    case MenuItem::M14: M14_Click(); break;
    case MenuItem::M15: M15_Click(); break;
    case MenuItem::M13: M13_Click(); break;
    case MenuItem::M21: M21_Click(); break;
    case MenuItem::M22: M22_Click(); break;
    case MenuItem::M23: M23_Click(); break;
    case MenuItem::M24: M24_Click(); break;
    case MenuItem::M25: M25_Click(); break;
    case MenuItem::M26: M26_Click(); break;
    case MenuItem::M31: M31_Click(); break;
    case MenuItem::m32: m32_Click(); break;
    case MenuItem::M41: M41_Click(); break;
    }
}

} // namespace vell
