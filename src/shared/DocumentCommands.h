#pragma once

#include "platform/MenuItems.h"

#include <array>

namespace vell {

// The seven menu items enabled and disabled together, in this order; they
// are the items disabled when the window is created.
inline constexpr std::array<MenuItem, 7> DocumentCommands = {
    MenuItem::M12, MenuItem::M14, MenuItem::M21, MenuItem::M22, MenuItem::M24, MenuItem::M25, MenuItem::M26,
};

} // namespace vell
