#pragma once

#include <QString>
#include <functional>

namespace platform {

class Sound {
public:
    virtual ~Sound() = default;
    // Plays the wave file synchronously: returns when the sound has finished. When the file
    // is missing or unreadable, or no sound server answers, the desktop's alert stands in.
    virtual void play(const QString& fileName) = 0;
};

// libsndfile decodes, the PulseAudio simple API plays and drains.
class PulseSound : public Sound {
public:
    explicit PulseSound(std::function<void()> alert) : alert_(std::move(alert)) {}
    void play(const QString& fileName) override;
    // The same without the fallback: false when the file could not be decoded or played.
    static bool playFile(const QString& fileName);

private:
    std::function<void()> alert_;
};

} // namespace platform
