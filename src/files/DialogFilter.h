#pragma once

#include <QString>

namespace vell::files {

// The open and save dialogs' filter, from its six pieces.
QString dialogFilter();

} // namespace vell::files
