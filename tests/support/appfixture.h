#pragma once

#include "app/tf_gebuhr.h"
#include "platform/diskspace.h"
#include "platform/programstart.h"
#include "platform/routerlink.h"
#include "platform/serialport.h"
#include "platform/sound.h"
#include "platform/urlhandlers.h"
#include "support/fakeboxes.h"
#include "support/fakeclock.h"
#include "support/fakesecrets.h"
#include "support/fakeservices.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Each test starts the real main window in a fresh working directory with a fake clock,
// the message-box seam, fake disk space and sound.
class AppFixture : public ::testing::Test {
protected:
    AppFixture();
    ~AppFixture() override;

    platform::Services services();
    // Program start as the real program does it; null when it asked to end.
    TF_Gebuhr* start();
    // The same with the fake clock set to `at` first; a start that asked to end fails the test.
    TF_Gebuhr* startAt(const QDateTime& at);
    void stop() { window_.reset(); }
    TF_Gebuhr* window() const { return window_.get(); }

    QString path(const QString& name) const { return dir_.filePath(name); }
    void writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;
    bool exists(const QString& name) const;

    template <typename T> T* find(const char* name) const {
        T* w = window_->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << "no control " << name;
        return w;
    }
    // Presses a button by its object name.
    void click(const char* name);
    // Triggers a menu item by its object name.
    void trigger(const char* name);
    QString text(const char* labelName) const;
    // Advances the fake clock by ms, firing the timers that fall due.
    void advance(qint64 ms) { clock.advance(ms); }

    QTemporaryDir dir_;
    QString oldCwd_;
    FakeClock clock;
    FakeBoxes boxes;
    FakeDisk disk;
    FakeSound sound;
    FakeCallMonitor callMonitor;
    platform::RegionalSettings regional = platform::RegionalSettings::german();
    // The real serial ports and program start unless a test puts its own in.
    platform::PosixSerialPorts realSerial;
    platform::PosixProgramStarter realStarter;
    platform::SerialPorts* serial = &realSerial;
    platform::ProgramStarter* starter = &realStarter;
    // The router through the real network code (tests run a fake router on 127.0.0.1), the
    // secret store in memory, the desktop's real tel: lookup.
    platform::NetworkRouterLink realRouter;
    FakeSecretStore secrets;
    platform::XdgUrlHandlers realUrls;

private:
    std::unique_ptr<TF_Gebuhr> window_;
};

// A Wednesday morning.
QDateTime wednesdayAt(int h, int m, int s = 0);

// Readable test output for Qt's strings: as text (UTF-8), bytes escaped.
void PrintTo(const QString& s, std::ostream* os);
void PrintTo(const QByteArray& b, std::ostream* os);
