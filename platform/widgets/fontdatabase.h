#pragma once

#include <thread>

namespace platform {

// Fills the toolkit's font database (the family, style and sizes of every installed font)
// on a helper thread, started once the application object exists, while the main thread
// goes on with what measures no text; the window's first text would otherwise wait for it.
// The database's functions are thread-safe. wait() before the first text for the gain; the
// destructor waits too, so it must end before the application object does.
class FontDatabaseWarmup {
public:
    FontDatabaseWarmup();
    ~FontDatabaseWarmup();
    FontDatabaseWarmup(const FontDatabaseWarmup&) = delete;
    FontDatabaseWarmup& operator=(const FontDatabaseWarmup&) = delete;

    void wait();

private:
    std::thread thread_;
};

} // namespace platform
