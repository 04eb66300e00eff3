#pragma once

#include "platform/PlatformError.h"

#include <new>
#include <system_error>

namespace vell::files {

// Runs `work`: shortages of memory and of threads in it are the user's
// error 7.
template <typename Work> auto asFileErrors(Work &&work)
{
    try {
        return work();
    } catch (const std::bad_alloc &) {
        throw PlatformError(error::OutOfMemory);
    } catch (const std::system_error &) {
        // No thread to be had.
        throw PlatformError(error::OutOfMemory);
    }
}

} // namespace vell::files
