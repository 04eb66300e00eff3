#include "platform/qt/SearchDialogs.h"

namespace vell {

// Placeholder until the search work lands.
void runSearchDialog(QWidget *, EditorState &) {}
void runReplaceDialog(QWidget *, EditorState &) {}

} // namespace vell
