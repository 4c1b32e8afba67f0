#pragma once

#include "platform/diskspace.h"
#include "platform/sound.h"

#include <QStringList>
#include <functional>

// Disk space and sound for tests and benchmarks: plenty of space unless a test says
// otherwise, and a sound that only records what it was asked to play.
class FakeDisk : public platform::DiskSpace {
public:
    qint64 bytes = qint64(10) << 30;
    qint64 freeBytes(const QString&) override { return bytes; }
};

class FakeSound : public platform::Sound {
public:
    QStringList played;
    std::function<void()> during;
    void play(const QString& fileName) override {
        played << fileName;
        if (during)
            during();
    }
};
