#pragma once

#include "shared/EditorState.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace vell::settings {

// The lines of the file: each ends at a CR or a CR LF pair, which belongs
// to no line; a lone LF is a character of its line.
QList<QStringView> lines(QStringView content);

// The eight lines the file always holds, each ended by CR LF.
QString fileText(const EditorState &state);

} // namespace vell::settings
