/*
 * Builds the Qt side of the program, hands it to the editor with any override in its place, and
 * only then lets events flow back.
 */
#include "app/QtEditor.h"

#include "journal/JournalLocation.h"

namespace vell {

QtEditor::QtEditor(const QStringList &arguments, const PlatformOverrides &overrides)
    : window_(text_), screen_(text_, text_.widget()), messageBox_(&window_), dialogs_(&window_), process_(arguments),
      journalStorage_(journalFolder(replacedOr<Process>(overrides.process, process_))),
      editor_(withOverrides({text_, clipboard_, screen_, messageBox_, dialogs_, process_, window_, fileSystem_,
                             printer_, journalStorage_, events_},
                            overrides))
{
    dialogs_.setPrinter(&printer_.device());
    // Waits for the body, where editor_, the last member, exists.
    text_.setEvents(&editor_);
    window_.setEvents(&editor_);
}

} // namespace vell
