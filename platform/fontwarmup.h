#pragma once

#include <thread>

namespace platform {

// Reads the desktop's font configuration on a helper thread while the display connection
// and the application object are set up. Reading it (every configuration file and font
// cache of the system) is a quarter of a widgets program's start-up and needs nothing from
// the display; the first font the window asks for would otherwise wait for all of it.
// wait() before anything draws text; the destructor waits too.
class FontConfigWarmup {
public:
    FontConfigWarmup();
    ~FontConfigWarmup();
    FontConfigWarmup(const FontConfigWarmup&) = delete;
    FontConfigWarmup& operator=(const FontConfigWarmup&) = delete;

    void wait();

private:
    std::thread thread_;
};

} // namespace platform
