#pragma once

#include <QString>

namespace vell {

class Process;

// Where the journals of unsaved text live: "vell-editor" in the user's state
// folder ($XDG_STATE_HOME, else ~/.local/state).
QString journalFolder(const Process &process);

} // namespace vell
