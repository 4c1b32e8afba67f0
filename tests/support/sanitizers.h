#pragma once

// True in the AddressSanitizer build. Its allocator pads and quarantines every block and
// makes each allocation several times slower: memory figures say nothing there, time bounds
// need room, and the longest sweeps take samples (the plain build runs them whole).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif
