#pragma once

#include "app/tf_gebuhr.h"
#include "platform/programstart.h"
#include "platform/serialport.h"
#include "support/fakeboxes.h"
#include "support/fakeclock.h"
#include "support/fakeservices.h"

#include <memory>

// The real main window started as the program starts it, with the tests' services: a fake
// clock on a Wednesday morning, the message-box seam, plenty of disk space, a sound that
// records, the real serial ports and program start. For what cannot be a fixture: the
// benchmarks and the tests' child processes.
class ProgramRun {
public:
    ProgramRun();
    ~ProgramRun();

    // Starts the program in the current directory; null when the start-up asked to end.
    TF_Gebuhr* start();
    void stop() { window_.reset(); }
    TF_Gebuhr* window() const { return window_.get(); }

    FakeClock clock;
    FakeBoxes boxes;
    FakeDisk disk;
    FakeSound sound;
    platform::PosixSerialPorts serial;
    platform::PosixProgramStarter starter;

private:
    std::unique_ptr<TF_Gebuhr> window_;
};
