#pragma once

#include "platform/regional.h"

#include <functional>

namespace platform {

class Clock;
class MessageBoxes;
class DiskSpace;
class Sound;
class SerialPorts;
class ProgramStarter;

// The platform services a main window uses. Production wires the real ones; tests wire
// fakes. Not owned.
struct Services {
    Clock* clock = nullptr;
    MessageBoxes* boxes = nullptr;
    DiskSpace* disk = nullptr;
    Sound* sound = nullptr;
    SerialPorts* serial = nullptr;
    ProgramStarter* starter = nullptr;
    RegionalSettings regional;
    // Called before the window first measures text: until then the desktop's font
    // configuration may still be loading on a helper thread. Empty: the fonts are ready.
    std::function<void()> awaitFonts;
};

} // namespace platform
