#pragma once

#include "editor/Editeur.h"
#include "textarea/qt/QtTextControl.h"
#include "windows/MainWindow.h"

#include "Fakes.h"

#include <memory>

namespace vell {

// An editor on the real text area and main window, with a double of every
// other service but those a test takes real (`overrides`).
struct RealWindowEditor : FakeServices {
    explicit RealWindowEditor(const PlatformOverrides &overrides = {})
        : window(text), editor(std::make_unique<Editeur>(platformWith(text, window, overrides)))
    {
        text.setEvents(editor.get());
        window.setEvents(editor.get());
    }

    QtTextControl text;
    MainWindow window;
    std::unique_ptr<Editeur> editor;
};

} // namespace vell
