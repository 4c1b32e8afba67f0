#include "platform/fontwarmup.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace platform {

FontConfigWarmup::FontConfigWarmup() {
    // Made here, before the thread starts: newlocale reads the environment's locale names.
    locale_ = newlocale(LC_ALL_MASK, "", nullptr);
    if (!locale_)
        locale_ = newlocale(LC_ALL_MASK, "C", nullptr);
    if (!locale_)
        return; // no thread: the configuration is read when the first font is needed
    try {
        // The library loads its configuration once per process; a later FcInit, from the
        // toolkit's font database, finds it loaded.
        thread_ = std::thread([loc = locale_] {
            uselocale(loc);
            FcInit();
            uselocale(LC_GLOBAL_LOCALE);
        });
    } catch (const std::system_error&) {
        // No thread: the configuration is read when the first font is needed, as always.
    }
}

FontConfigWarmup::~FontConfigWarmup() {
    wait();
    if (locale_)
        freelocale(locale_);
}

void FontConfigWarmup::wait() {
    if (thread_.joinable())
        thread_.join();
}

} // namespace platform
