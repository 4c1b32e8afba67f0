#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace platform {

// One open serial port. Writes go out whole or fail; replies are read by whoever watches
// fd() (a QSocketNotifier on the UI thread). Destroying an open port closes it.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Sends every byte, waiting at most 2 s in all while the driver's queue is full. False on
    // an error or that timeout. The wait runs the event loop with all user input dropped.
    virtual bool writeLine(const QByteArray& bytes) = 0;

    // Output held by an XOFF from the other end goes out again.
    virtual void restartOutput() = 0;

    // The descriptor to watch for replies; -1 once closed.
    virtual int fd() const = 0;

    // The bytes waiting now, at most max of them (empty when none wait). *ended is set at end
    // of file or on an error: the descriptor then stays readable for ever and must no longer
    // be watched.
    virtual QByteArray read(int max, bool* ended) = 0;

    // Waits at most 2 s for the output to drain (in the event loop, user input dropped),
    // discards the rest, restores the line settings found at the open and gives up the
    // exclusive use. Safe to call twice.
    virtual void close() = 0;
};

class SerialPorts {
public:
    virtual ~SerialPorts() = default;
    // comNo is 1 to 4. Null when the port cannot be opened; *error (if given) then says why.
    virtual std::unique_ptr<SerialPort> open(int comNo, QString* error) = 0;
};

// The device behind COMn: the entry "COMn" in the working directory, matched ignoring
// letter case, when there is one (any kind of entry: a link the user made to the modem, a
// device node), else /dev/ttyS0 to /dev/ttyS3.
QString serialDevicePath(int comNo);

// Terminals only, used exclusively (flock and TIOCEXCL), in raw byte mode without touching
// data bits, parity, handshake or speed. A port is in use when another holder has its flock
// or its exclusive use, or a live process holds a UUCP lock file ("LCK..ttyS0") for it in
// one of lockDirs; the lock files are only read.
class PosixSerialPorts : public SerialPorts {
public:
    explicit PosixSerialPorts(QStringList lockDirs = {QStringLiteral("/run/lock"),
                                                      QStringLiteral("/var/lock")})
        : lockDirs_(std::move(lockDirs)) {}
    std::unique_ptr<SerialPort> open(int comNo, QString* error) override;

private:
    QStringList lockDirs_;
};

} // namespace platform
