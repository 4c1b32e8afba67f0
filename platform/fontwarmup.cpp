#include "platform/fontwarmup.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace platform {

FontConfigWarmup::FontConfigWarmup() {
    try {
        // The library loads its configuration once per process; a later FcInit, from the
        // toolkit's font database, finds it loaded.
        thread_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread: the configuration is read when the first font is needed, as always.
    }
}

FontConfigWarmup::~FontConfigWarmup() {
    wait();
}

void FontConfigWarmup::wait() {
    if (thread_.joinable())
        thread_.join();
}

} // namespace platform
