#pragma once

#include "platform/regional.h"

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
};

} // namespace platform
