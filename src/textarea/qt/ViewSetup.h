#pragma once

class QsciScintilla;

namespace vell {

// Makes `view` a plain text area: an empty UTF-8 document without styles,
// LF typed for Enter until the text says otherwise, no margins, no wrap, no
// menu of its own, the escaped U+0085 shown as "NEL", and only the
// notifications the control counts on.
void setUpView(QsciScintilla &view);

} // namespace vell
