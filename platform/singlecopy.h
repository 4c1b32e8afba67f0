#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <string>

class QSocketNotifier;

namespace platform {

// One running copy per working directory. The first start holds an flock on a lock file in
// the user's private runtime directory ($XDG_RUNTIME_DIR when only the user can enter it,
// else /tmp/dorsval-UID), named from the working directory's device and inode, so that no
// other user can hold it; the lock ends with the process, however it ends. It listens on a
// socket of the same name beside it. A later start finds the lock taken, hands its
// activation tokens over the socket to a peer of its own user and ends; the socket is
// removed and made anew only by the holder of the lock, so a stale one left by a crash is
// never trusted. Copies of two different users in one shared directory do not see each
// other.
class SingleCopy : public QObject {
    Q_OBJECT
public:
    struct Request {
        std::string startupId;       // X11 start-up notification id (DESKTOP_STARTUP_ID)
        std::string activationToken; // Wayland activation token (XDG_ACTIVATION_TOKEN)
    };
    enum class Outcome {
        First, // this copy runs (holding the lock, or without one where none can be had: note())
        HandedOver, // the running copy took the request: end with exit code 0
        NoAnswer,   // another copy holds the lock but did not answer in time
    };

    SingleCopy();
    ~SingleCopy() override;

    // Takes the lock or hands `request` to the copy holding it. While that copy is still
    // starting (locked, not yet listening) this retries until `patience` has passed.
    Outcome claim(const Request& request,
                  std::chrono::milliseconds patience = std::chrono::seconds(10));

    // After a First claim that got the lock: listens for later starts; each one's request
    // is passed to `onRequest` on the event loop. False when no socket could be made (the
    // program runs on; later starts then report that it does not answer).
    bool listen(std::function<void(const Request&)> onRequest);

    // Why a later start cannot be recognised or cannot reach this copy (no private runtime
    // directory, no lock file, no socket), for the user; empty when all is in place.
    const std::string& note() const { return note_; }

    bool holdsLock() const { return lockFd_ >= 0; }
    const std::string& socketPath() const { return path_; }

    // The private runtime directory ($XDG_RUNTIME_DIR when it is the user's alone, or a
    // private one under /tmp); empty when there is no safe place.
    static std::string runtimeDirectory();

private:
    void acceptOne();

    int lockFd_ = -1;
    int serverFd_ = -1;
    std::string path_;
    std::string note_;
    QSocketNotifier* notifier_ = nullptr;
    std::function<void(const Request&)> onRequest_;
};

} // namespace platform
