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
    // The same without the fallback: false when the libraries are missing or the file
    // could not be decoded or played.
    bool playFile(const QString& fileName);

private:
    struct Api;
    std::function<void()> alert_;
    SoundLibraries libraries_;
    std::unique_ptr<Api> api_; // after the first try to load
};

} // namespace platform
