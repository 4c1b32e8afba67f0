#include "platform/sound.h"

#include "platform/errors.h"
#include "platform/files.h"

#include <QFile>

#include <pulse/channelmap.h>
#include <pulse/error.h>
#include <pulse/sample.h>
#include <pulse/simple.h>
#include <sndfile.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// The sound libraries bring a dozen codec and client libraries with them; loading them at
// the first alarm keeps them out of every start-up.
struct PulseSound::Api {
    void* sndfileHandle = nullptr;
    void* pulseHandle = nullptr;
    bool loaded = false;

    decltype(&sf_open_fd) sfOpenFd = nullptr;
    decltype(&sf_readf_short) sfReadfShort = nullptr;
    decltype(&sf_close) sfClose = nullptr;
    decltype(&pa_simple_new) paSimpleNew = nullptr;
    decltype(&pa_simple_write) paSimpleWrite = nullptr;
    decltype(&pa_simple_drain) paSimpleDrain = nullptr;
    decltype(&pa_simple_free) paSimpleFree = nullptr;
    decltype(&pa_sample_spec_valid) paSampleSpecValid = nullptr;
    decltype(&pa_channel_map_init_extend) paChannelMapInitExtend = nullptr;

    // In the body: every member has its initial value before load() fills them in.
    explicit Api(const SoundLibraries& libs) { loaded = load(libs); }

    ~Api() {
        if (pulseHandle)
            dlclose(pulseHandle);
        if (sndfileHandle)
            dlclose(sndfileHandle);
    }

    template <typename F> static bool bind(void* handle, const char* name, F& f) {
        f = reinterpret_cast<F>(dlsym(handle, name));
        return f != nullptr;
    }

    bool load(const SoundLibraries& libs) {
        sndfileHandle = dlopen(QFile::encodeName(libs.sndfile).constData(), RTLD_NOW | RTLD_LOCAL);
        pulseHandle =
            dlopen(QFile::encodeName(libs.pulseSimple).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!sndfileHandle || !pulseHandle)
            return false;
        // pa_sample_spec_valid and the channel map live in libpulse, which the simple API
        // library depends on; dlsym follows that dependency.
        return bind(sndfileHandle, "sf_open_fd", sfOpenFd) &&
               bind(sndfileHandle, "sf_readf_short", sfReadfShort) &&
               bind(sndfileHandle, "sf_close", sfClose) &&
               bind(pulseHandle, "pa_simple_new", paSimpleNew) &&
               bind(pulseHandle, "pa_simple_write", paSimpleWrite) &&
               bind(pulseHandle, "pa_simple_drain", paSimpleDrain) &&
               bind(pulseHandle, "pa_simple_free", paSimpleFree) &&
               bind(pulseHandle, "pa_sample_spec_valid", paSampleSpecValid) &&
               bind(pulseHandle, "pa_channel_map_init_extend", paChannelMapInitExtend);
    }
};

PulseSound::PulseSound(std::function<void()> alert, SoundLibraries libraries)
    : alert_(std::move(alert)), libraries_(std::move(libraries)) {}

PulseSound::~PulseSound() = default;

namespace {

// How long a step of the sound server (connecting, one write, the drain) may take before
// the alarm gives up on it and beeps instead.
constexpr auto kStall = std::chrono::milliseconds(1500);

} // namespace

// A sound played on a worker thread: the simple API has no time-outs, and a stalled server
// would otherwise freeze the window. The alarm waits for it as long as it makes progress.
struct PulseSound::Job {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool ok = false;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();

    void step() {
        const std::lock_guard lock(mutex);
        last = std::chrono::steady_clock::now();
        changed.notify_all();
    }
    void finish(bool result) {
        const std::lock_guard lock(mutex);
        done = true;
        ok = result;
        changed.notify_all();
    }
    // Waits until the job is done or has made no progress for kStall; true when it played.
    bool wait() {
        std::unique_lock lock(mutex);
        while (!done) {
            if (changed.wait_until(lock, last + kStall) == std::cv_status::timeout &&
                std::chrono::steady_clock::now() - last >= kStall)
                return false;
        }
        return ok;
    }
    bool finished() {
        const std::lock_guard lock(mutex);
        return done;
    }
};

namespace {

// Decodes the file on fd and plays it; closes fd. Runs on the worker thread.
template <typename Api> bool playDescriptor(const Api& a, int fd, PulseSound::Job& job);

} // namespace

bool PulseSound::playFile(const QString& fileName) {
    // A worker still stuck with an earlier sound: do not pile up another one.
    if (last_ && !last_->finished())
        return false;
    if (!api_)
        api_ = std::make_shared<Api>(libraries_);
    if (!api_->loaded)
        return false;

    // Opened as every program file is: a FIFO or a device in its place is never opened.
    int fd = -1;
    try {
        fd = files::openForReading(fileName);
    } catch (const Failure&) {
        return false;
    }
    auto job = std::make_shared<Job>();
    last_ = job;
    // The worker holds what it uses, so a stalled one may outlive this call and this object.
    std::thread([api = api_, job, fd] { job->finish(playDescriptor(*api, fd, *job)); }).detach();
    return job->wait();
}

namespace {

template <typename Api> bool playDescriptor(const Api& a, int fd, PulseSound::Job& job) {
    SF_INFO info{};
    SNDFILE* file = a.sfOpenFd(fd, SFM_READ, &info, SF_FALSE);
    if (!file) {
        ::close(fd);
        return false;
    }
    pa_simple* stream = nullptr;
    // Closes what is open on every way out.
    const auto done = [&](bool result) {
        if (stream)
            a.paSimpleFree(stream);
        a.sfClose(file);
        ::close(fd);
        return result;
    };
    if (info.channels <= 0 || info.samplerate <= 0 || info.channels > int(PA_CHANNELS_MAX))
        return done(false);

    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16NE; // sf_readf_short gives native shorts
    spec.rate = static_cast<uint32_t>(info.samplerate);
    spec.channels = static_cast<uint8_t>(info.channels);
    if (!a.paSampleSpecValid(&spec))
        return done(false);
    pa_channel_map map;
    // Wave files order their channels this way; counts beyond it get auxiliary channels.
    a.paChannelMapInitExtend(&map, spec.channels, PA_CHANNEL_MAP_WAVEEX);
    // A quarter of a second in the server's buffer: the drain at the end then waits no longer
    // than a step may take.
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(info.samplerate / 4) * spec.channels * sizeof(short);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);

    // The server comes from PULSE_SERVER or client.conf; a missing or dead socket fails at once.
    int error = 0;
    stream = a.paSimpleNew(nullptr, "Dorsval", PA_STREAM_PLAYBACK, nullptr, "Alarm", &spec, &map,
                           &attr, &error);
    if (!stream)
        return done(false);
    job.step();

    // About a tenth of a second per write, whatever the rate.
    const sf_count_t framesPerChunk = std::max(256, info.samplerate / 10);
    std::vector<short> buffer(static_cast<size_t>(framesPerChunk) * info.channels);
    for (;;) {
        const sf_count_t frames = a.sfReadfShort(file, buffer.data(), framesPerChunk);
        if (frames <= 0)
            break;
        const size_t bytes = static_cast<size_t>(frames) * info.channels * sizeof(short);
        if (a.paSimpleWrite(stream, buffer.data(), bytes, &error) < 0)
            return done(false);
        job.step();
    }
    return done(a.paSimpleDrain(stream, &error) >= 0);
}

} // namespace

void PulseSound::play(const QString& fileName) {
    if (!playFile(fileName) && alert_)
        alert_();
}

} // namespace platform
