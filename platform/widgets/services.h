#pragma once

#include "platform/regional.h"

namespace platform {

class Clock;
class MessageBoxes;
class DiskSpace;
class Sound;
class SerialPorts;
class ProgramStarter;
class CallMonitor;
class RouterLink;
class SecretStore;
class UrlHandlers;

// The platform services a main window uses. Production wires the real ones; tests wire
// fakes. Not owned.
struct Services {
    Clock* clock = nullptr;
    MessageBoxes* boxes = nullptr;
    DiskSpace* disk = nullptr;
    Sound* sound = nullptr;
    SerialPorts* serial = nullptr;
    ProgramStarter* starter = nullptr;
    // The router's call monitor; null: the window never connects to a router.
    CallMonitor* callMonitor = nullptr;
    // Dialling without a modem: the router's requests, the password's store, the desktop's
    // handler of tel: links. Set apart from the six of `of`.
    RouterLink* router = nullptr;
    SecretStore* secrets = nullptr;
    UrlHandlers* urls = nullptr;
    RegionalSettings regional;

    // The six services above; the call monitor and the regional settings are left to set.
    static Services of(Clock& clock, MessageBoxes& boxes, DiskSpace& disk, Sound& sound,
                       SerialPorts& serial, ProgramStarter& starter) {
        Services sv;
        sv.clock = &clock;
        sv.boxes = &boxes;
        sv.disk = &disk;
        sv.sound = &sound;
        sv.serial = &serial;
        sv.starter = &starter;
        return sv;
    }
};

} // namespace platform
