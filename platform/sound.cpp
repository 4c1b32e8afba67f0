#include "platform/sound.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pulse/channelmap.h>
#include <pulse/error.h>
#include <pulse/sample.h>
#include <pulse/simple.h>
#include <sndfile.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace platform {

namespace {

// The exact name first, otherwise the entry of its directory whose name equals it ignoring
// letter case; the name as written when there is none.
QString matchIgnoringCase(const QString& fileName) {
    QFileInfo info(fileName);
    if (info.exists())
        return fileName;
    const QDir dir = info.dir();
    const QString wanted = info.fileName();
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return fileName;
}

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
struct PulseCloser {
    void operator()(pa_simple* s) const { pa_simple_free(s); }
};

} // namespace

bool PulseSound::playFile(const QString& fileName) {
    const QString path = matchIgnoringCase(fileName);
    if (!QFileInfo(path).isFile())
        return false; // sf_open would happily read a FIFO or a device

    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(
        sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    if (!file || info.channels <= 0 || info.samplerate <= 0)
        return false;

    if (info.channels > int(PA_CHANNELS_MAX))
        return false;
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16NE; // sf_readf_short gives native shorts
    spec.rate = static_cast<uint32_t>(info.samplerate);
    spec.channels = static_cast<uint8_t>(info.channels);
    if (!pa_sample_spec_valid(&spec))
        return false;
    pa_channel_map map;
    // Wave files order their channels this way; counts beyond it get auxiliary channels.
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_WAVEEX);

    // The server comes from PULSE_SERVER or client.conf; a missing or dead socket fails at once.
    int error = 0;
    std::unique_ptr<pa_simple, PulseCloser> stream(pa_simple_new(
        nullptr, "Dorsval", PA_STREAM_PLAYBACK, nullptr, "Alarm", &spec, &map, nullptr, &error));
    if (!stream)
        return false;

    // About a tenth of a second per write, whatever the rate.
    const sf_count_t framesPerChunk = std::max(256, info.samplerate / 10);
    std::vector<short> buffer(static_cast<size_t>(framesPerChunk) * info.channels);
    for (;;) {
        const sf_count_t frames = sf_readf_short(file.get(), buffer.data(), framesPerChunk);
        if (frames <= 0)
            break;
        const size_t bytes = static_cast<size_t>(frames) * info.channels * sizeof(short);
        if (pa_simple_write(stream.get(), buffer.data(), bytes, &error) < 0)
            return false;
    }
    return pa_simple_drain(stream.get(), &error) >= 0;
}

void PulseSound::play(const QString& fileName) {
    if (!playFile(fileName) && alert_)
        alert_();
}

} // namespace platform
