#include "platform/widgets/fontdatabase.h"

#include <QFontDatabase>
#include <QStringList>

#include <system_error>

namespace platform {

FontDatabaseWarmup::FontDatabaseWarmup() {
    try {
        // Any question fills the whole database once; later ones find it filled.
        thread_ = std::thread([] { (void)QFontDatabase::families(); });
    } catch (const std::system_error&) {
        // No thread: the first text fills it, as always.
    }
}

FontDatabaseWarmup::~FontDatabaseWarmup() {
    wait();
}

void FontDatabaseWarmup::wait() {
    if (thread_.joinable())
        thread_.join();
}

} // namespace platform
