#pragma once

#include "FakeTextControl.h"
#include "Fakes.h"

#include "editor/Editeur.h"

#include <gtest/gtest.h>

#include <memory>

namespace vell {

// An editor wired to doubles. Tests set the doubles up, then call load()
// (the main window's load step) or drive handlers directly.
class CoreFixture : public ::testing::Test, protected FakeServices {
protected:
    CoreFixture()
    {
        editor = std::make_unique<Editeur>(platform());
        text.setEvents(editor.get());
    }

    Platform platform(const PlatformOverrides &overrides = {}) { return platformWith(text, window, overrides); }

    void load()
    {
        editor->Form_Load();
        editor->Form_Resize();
    }

    EditorState &state() { return editor->state(); }

    FakeTextControl text;
    FakeWindow window;
    std::unique_ptr<Editeur> editor;
};

} // namespace vell
