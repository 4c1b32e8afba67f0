#pragma once

// With the address sanitizer: the leak check runs when main has returned, not as the last
// library finaliser. Qt's pool threads (the raster engine fills tall areas on them) are
// detached and free their thread data in a thread-exit destructor whose key QtCore's own
// finaliser deletes; one that gets there late keeps its 152 bytes, and the check at the end
// called them a leak. Before the finalisers, a thread still exiting holds its data where the
// check sees it. The program's own leaks are found all the same.
// Call first thing in main: handlers registered later run before this one.

#if defined(__SANITIZE_ADDRESS__)
#define DORSVAL_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DORSVAL_LEAK_CHECK 1
#endif
#endif

#ifdef DORSVAL_LEAK_CHECK
#include <cstdlib>
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {

// True in the AddressSanitizer build (the tests ask, too).
#ifdef DORSVAL_LEAK_CHECK
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

inline void checkLeaksWhenMainReturns() {
#ifdef DORSVAL_LEAK_CHECK
    std::atexit([] { __lsan_do_leak_check(); });
#endif
}

} // namespace platform
