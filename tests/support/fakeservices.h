#pragma once

#include "platform/callmonitor.h"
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

// The router's call monitor without a socket: the test says when it connects, what the
// router sends and when the connection fails, as the real one reports them.
class FakeCallMonitor : public platform::CallMonitor {
public:
    QString host;
    quint16 port = 0;
    int opens = 0;
    void open(const QString& h, quint16 p) override {
        host = h;
        port = p;
        ++opens;
        setState(State::Connecting);
    }
    void close() override {
        if (state() != State::Off)
            setState(State::Off);
    }
    void connectNow() { setState(State::Connected); }
    void fail(const QString& why, bool refused = false) {
        setState(State::Waiting, why, refused, 1000);
    }
    void send(const QByteArray& bytes) { emit received(bytes); }
};
