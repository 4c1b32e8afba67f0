#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace platform {

class Sound {
public:
    virtual ~Sound() = default;
    // Plays the wave file synchronously: returns when the sound has finished. When the file
    // is missing or unreadable, or no sound server answers, the desktop's alert stands in.
    virtual void play(const QString& fileName) = 0;
};

// The shared libraries that decode and play; loaded at the first sound, not at start-up.
struct SoundLibraries {
    QString sndfile = QStringLiteral("libsndfile.so.1");
    QString pulseSimple = QStringLiteral("libpulse-simple.so.0");
};

// libsndfile decodes, the PulseAudio simple API plays and drains.
class PulseSound : public Sound {
public:
    explicit PulseSound(std::function<void()> alert, SoundLibraries libraries = {});
    ~PulseSound() override;
    void play(const QString& fileName) override;
    // The same without the fallback: false when the libraries are missing, the file could
    // not be decoded or played, or the sound server stalled for a second and a half (the
    // sound goes on playing on its worker thread, if it can, and the call returns).
    bool playFile(const QString& fileName);

    struct Job; // a sound on its worker thread

private:
    struct Api;
    std::function<void()> alert_;
    SoundLibraries libraries_;
    std::shared_ptr<Api> api_;  // after the first try to load
    std::shared_ptr<Job> last_; // the last sound's worker
};

} // namespace platform
