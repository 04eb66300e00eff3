#pragma once

class QWidget;

namespace vell {

struct EditorState;

// edrech and edrempl, shown modally; their buttons leave their results in
// the state and destroy the dialog.
void runSearchDialog(QWidget *parent, EditorState &state);
void runReplaceDialog(QWidget *parent, EditorState &state);

} // namespace vell
