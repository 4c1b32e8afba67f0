#pragma once

#include "platform/leakcheck.h"

// True in the AddressSanitizer build. Its allocator pads and quarantines every block and
// makes each allocation several times slower: memory figures say nothing there, time bounds
// need room, and the longest sweeps take samples (the plain build runs them whole).
inline constexpr bool kSanitized = platform::kAddressSanitizer;
