#pragma once

#include <locale.h>
#include <thread>

namespace platform {

// Reads the desktop's font configuration on a helper thread while the display connection
// and the application object are set up. Reading it (every configuration file and font
// cache of the system) is a quarter of a widgets program's start-up and needs nothing from
// the display; the first font the window asks for would otherwise wait for all of it.
//
// The thread reads the environment and the locale. It reads the locale through a copy of
// its own, so the application object may set the process's locale meanwhile; the
// environment must not change until wait() has returned (take out beforehand what the
// toolkit would remove, see StartupId). wait() before anything draws text; the destructor
// waits too.
class FontConfigWarmup {
public:
    FontConfigWarmup();
    ~FontConfigWarmup();
    FontConfigWarmup(const FontConfigWarmup&) = delete;
    FontConfigWarmup& operator=(const FontConfigWarmup&) = delete;

    void wait();

private:
    std::thread thread_;
    locale_t locale_ = nullptr;
};

} // namespace platform
