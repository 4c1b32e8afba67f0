#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace platform {

// One open serial port. Writes go out whole or fail; replies are read by whoever watches
// fd() (a QSocketNotifier on the UI thread). Destroying an open port closes it.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Sends every byte, waiting at most 2 s in all while the driver's queue is full. False on
    // an error or that timeout.
    virtual bool writeLine(const QByteArray& bytes) = 0;

    // The descriptor to watch for replies; -1 once closed.
    virtual int fd() const = 0;

    // The bytes waiting now, at most max of them (empty when none wait). *ended is set at end
    // of file or on an error: the descriptor then stays readable for ever and must no longer
    // be watched.
    virtual QByteArray read(int max, bool* ended) = 0;

    // Waits at most 2 s for the output to drain, discards the rest, restores the line
    // settings found at the open and gives up the exclusive use. Safe to call twice.
    virtual void close() = 0;
};

class SerialPorts {
public:
    virtual ~SerialPorts() = default;
    // comNo is 1 to 4. Null when the port cannot be opened; *error (if given) then says why.
    virtual std::unique_ptr<SerialPort> open(int comNo, QString* error) = 0;
};

// The device behind COMn: the entry "COMn" in the working directory when there is one (a
// link the user made to the modem, taken as it stands), else /dev/ttyS0 to /dev/ttyS3.
QString serialDevicePath(int comNo);

// Terminals only, used exclusively (flock and TIOCEXCL), in raw byte mode without touching
// data bits, parity, handshake or speed.
class PosixSerialPorts : public SerialPorts {
public:
    std::unique_ptr<SerialPort> open(int comNo, QString* error) override;
};

} // namespace platform
