#include "platform/sound.h"
#include "support/tempdir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <pulse/simple.h>
#include <sndfile.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace {

// A 440 Hz tone written with libsndfile.
void writeTone(const QString& path, int rate, int channels, double seconds, int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const auto frames = static_cast<sf_count_t>(std::lround(rate * seconds));
    std::vector<short> samples(static_cast<size_t>(frames) * channels);
    for (sf_count_t i = 0; i < frames; ++i) {
        const double value = 8000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate);
        for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i) * channels + c] = static_cast<short>(value);
    }
    EXPECT_EQ(sf_writef_short(file, samples.data(), frames), frames);
    sf_close(file);
}

// Sets an environment variable for the scope; the old value comes back afterwards.
class EnvOverride {
public:
    EnvOverride(const char* name, const QByteArray& value)
        : name_(name),
          old_(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                               : std::nullopt) {
        qputenv(name, value);
    }
    ~EnvOverride() {
        if (old_)
            qputenv(name_, *old_);
        else
            qunsetenv(name_);
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> old_;
};

// Runs the block and returns the seconds it took.
template <typename F> double secondsOf(F&& block) {
    QElapsedTimer timer;
    timer.start();
    block();
    return timer.nsecsElapsed() / 1e9;
}

// A sound server with a null sink, of the test's own: a PulseAudio daemon in a temporary
// directory, or, where only PipeWire serves (no pulseaudio binary), a null sink loaded into
// the session's server and unloaded afterwards. The client side (PULSE_SERVER, PULSE_SINK,
// PULSE_COOKIE) points at it for the server's lifetime.
//
// An idle null sink sleeps in blocks of two seconds, and a new stream gets its first request
// only at the next wake-up. A silent low-latency stream keeps it awake, as a sound card is,
// so a play takes the sound's length and not up to two seconds more.
class TestSoundServer {
public:
    // Empty when the server answers; otherwise why not.
    QString start() {
        if (!dir_.isValid())
            return "cannot create a temporary directory";
        cookie_.emplace("PULSE_COOKIE", QFile::encodeName(dir_.filePath("cookie")));
        const QString daemon = QStandardPaths::findExecutable("pulseaudio");
        return daemon.isEmpty() ? loadIntoSession() : startDaemon(daemon);
    }

    ~TestSoundServer() {
        stop_ = true;
        if (keepAwake_.joinable())
            keepAwake_.join();
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            if (!daemon_.waitForFinished(5000))
                daemon_.kill();
            daemon_.waitForFinished(2000);
        }
        if (!module_.isEmpty())
            QProcess::execute("pactl", {"unload-module", module_});
    }

private:
    QString startDaemon(const QString& program) {
        for (const char* sub : {"home", "run", "state"})
            QDir(dir_.path()).mkpath(sub);
        // Unix socket names are short; a deep TMPDIR would not fit.
        const QString socket = dir_.filePath("native");
        if (QFile::encodeName(socket).size() >= int(sizeof(sockaddr_un{}.sun_path)))
            return "temporary directory too deep for a socket name: " + socket;

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir_.filePath("home"));
        env.insert("XDG_RUNTIME_DIR", dir_.filePath("run"));
        env.insert("PULSE_RUNTIME_PATH", dir_.filePath("run"));
        env.insert("PULSE_STATE_PATH", dir_.filePath("state"));
        env.remove("PULSE_SERVER");
        // Off the session bus: each test's server would claim the same name there, and the
        // second would give up.
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        daemon_.setProcessEnvironment(env);
        daemon_.setProcessChannelMode(QProcess::MergedChannels);
        // As root a user-mode daemon only warns. No pid file: it would live in the real
        // runtime directory of root and clash with a parallel run.
        daemon_.start(program, {"-n", "--daemonize=no", "--system=no", "--use-pid-file=no",
                                "--exit-idle-time=-1", "--disallow-exit", "--realtime=no",
                                "--high-priority=no", "--disable-shm=yes", "--log-target=stderr",
                                "-L", "module-null-sink sink_name=test", "-L",
                                "module-native-protocol-unix auth-anonymous=1 socket=" + socket});
        if (!daemon_.waitForStarted(5000))
            return "cannot run " + program + ": " + daemon_.errorString();

        server_.emplace("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
        sink_.emplace("PULSE_SINK", "test");
        if (waitForAnswer([this] { return daemon_.state() == QProcess::Running; }))
            return keepAwake();
        daemon_.kill();
        daemon_.waitForFinished(2000);
        return "pulseaudio did not answer on " + socket + ":\n" +
               QString::fromLocal8Bit(daemon_.readAll());
    }

    QString loadIntoSession() {
        const QString sink = QString("dorsval_test_%1").arg(getpid());
        QProcess pactl;
        pactl.start("pactl", {"load-module", "module-null-sink", "sink_name=" + sink});
        if (!pactl.waitForFinished(10000) || pactl.exitStatus() != QProcess::NormalExit ||
            pactl.exitCode() != 0)
            return "pulseaudio is not installed and pactl could not load a null sink into the "
                   "session's sound server: " +
                   QString::fromLocal8Bit(pactl.readAllStandardError()) + pactl.errorString();
        module_ = QString::fromLocal8Bit(pactl.readAllStandardOutput()).trimmed();
        server_.reset();
        sink_.emplace("PULSE_SINK", sink.toLocal8Bit());
        if (waitForAnswer([] { return true; }))
            return keepAwake();
        return "the session's sound server does not accept a stream";
    }

    // True once a playback stream can be opened, within 10 s.
    template <typename F> static bool waitForAnswer(F&& stillRunning) {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 8000, 1};
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000 && stillRunning()) {
            if (pa_simple* s = pa_simple_new(nullptr, "dorsval-test", PA_STREAM_PLAYBACK, nullptr,
                                             "probe", &spec, nullptr, nullptr, nullptr)) {
                pa_simple_free(s);
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }

    QString keepAwake() {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 8000, 1};
        const uint32_t any = static_cast<uint32_t>(-1);
        const pa_buffer_attr buffering{any, 800, any, any, any}; // 50 ms
        pa_simple* stream = pa_simple_new(nullptr, "dorsval-test", PA_STREAM_PLAYBACK, nullptr,
                                          "keep awake", &spec, nullptr, &buffering, nullptr);
        if (!stream)
            return "the test's sound server refused a stream";
        // Once this has played, the sink has woken and runs at the stream's latency.
        const std::vector<short> start(800); // 100 ms
        if (pa_simple_write(stream, start.data(), start.size() * sizeof(short), nullptr) != 0 ||
            pa_simple_drain(stream, nullptr) != 0) {
            pa_simple_free(stream);
            return "the test's sound server does not play";
        }
        keepAwake_ = std::thread([this, stream] {
            const std::vector<short> silence(80); // 10 ms
            while (!stop_ && pa_simple_write(stream, silence.data(), silence.size() * sizeof(short),
                                             nullptr) == 0) {
            }
            pa_simple_free(stream);
        });
        return {};
    }

    QTemporaryDir dir_;
    QProcess daemon_;
    QString module_;
    std::optional<EnvOverride> cookie_, server_, sink_;
    std::atomic<bool> stop_ = false;
    std::thread keepAwake_;
};

// The working directory for the scope.
class InDirectory {
public:
    explicit InDirectory(const QString& dir) : old_(QDir::currentPath()) { QDir::setCurrent(dir); }
    ~InDirectory() { QDir::setCurrent(old_); }

private:
    QString old_;
};

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const QString why = server_.start();
        ASSERT_TRUE(why.isEmpty()) << "no sound server for the test: " << why.toStdString();
    }

    QTemporaryDir dir_;
    TestSoundServer server_;
    int alerts_ = 0;
    platform::PulseSound sound_{[this] { ++alerts_; }};
};

TEST_F(SoundTest, PlaysTheWholeFileBeforeReturningWhateverTheNamesLetterCase) {
    struct Case {
        const char* writtenAs;
        int rate;
        int channels;
        int format;
    } const cases[] = {
        {"KLINGELN.WAV", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"Klingeln.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"klingeln.wav", 22050, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"KlInGeLn.WaV", 48000, 3, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
    };
    const double length = 0.5;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writtenAs);
        const QString sub = dir_.filePath(QString::number(n++));
        QDir().mkpath(sub);
        writeTone(sub + "/" + c.writtenAs, c.rate, c.channels, length, c.format);
        InDirectory in(sub);
        alerts_ = 0;
        const double took = secondsOf([&] { sound_.play("klingeln.wav"); });
        EXPECT_EQ(alerts_, 0);
        EXPECT_GE(took, length - 0.05);
        EXPECT_LT(took, length + 1.5);
    }
}

TEST_F(SoundTest, ExactNameWinsOverAnotherLettersCase) {
    writeTone(dir_.filePath("klingeln.wav"), 8000, 1, 0.2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeTone(dir_.filePath("KLINGELN.WAV"), 8000, 1, 2.0, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const double shortOne = secondsOf([&] { sound_.play(dir_.filePath("klingeln.wav")); });
    const double longOne = secondsOf([&] { sound_.play(dir_.filePath("KLINGELN.WAV")); });
    EXPECT_GE(shortOne, 0.15);
    EXPECT_LT(shortOne, 1.5);
    EXPECT_GE(longOne, 1.95);
    EXPECT_EQ(alerts_, 0);
}

TEST_F(SoundTest, AFileThatCannotBeDecodedAlertsAtOnce) {
    struct Case {
        const char* what;
        std::function<void(const QString&)> make;
    } const cases[] = {
        {"missing", [](const QString&) {}},
        {"text, no sound",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("RIFF and nothing else\r\n");
         }},
        {"empty", [](const QString& p) { QFile(p).open(QIODevice::WriteOnly); }},
        {"directory", [](const QString& p) { QDir().mkpath(p); }},
        // Opening a FIFO for reading would block until a writer comes.
        {"fifo", [](const QString& p) { ASSERT_EQ(mkfifo(QFile::encodeName(p), 0600), 0); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString sub = dir_.filePath(QString::number(n++));
        QDir().mkpath(sub);
        c.make(sub + "/KLINGELN.WAV");
        alerts_ = 0;
        const double took = secondsOf([&] { sound_.play(sub + "/klingeln.wav"); });
        EXPECT_EQ(alerts_, 1);
        EXPECT_LT(took, 0.2);
        EXPECT_FALSE(sound_.playFile(sub + "/klingeln.wav"));
    }
}

// A desktop without the sound libraries still rings: the alert stands in.
TEST(SoundWithoutLibraries, Alerts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeTone(dir.filePath("klingeln.wav"), 8000, 1, 0.5, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    struct Case {
        const char* what;
        platform::SoundLibraries libs;
    } const cases[] = {
        {"no libsndfile", {"libdorsval-missing.so.1", "libpulse-simple.so.0"}},
        {"no PulseAudio client", {"libsndfile.so.1", "libdorsval-missing.so.0"}},
        // Loads, but is not the library asked for: its functions are missing.
        {"wrong library", {"libz.so.1", "libpulse-simple.so.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int alerts = 0;
        platform::PulseSound sound([&] { ++alerts; }, c.libs);
        sound.play(dir.filePath("klingeln.wav"));
        sound.play(dir.filePath("klingeln.wav"));
        EXPECT_EQ(alerts, 2);
    }
}

// No server at the address, or one that never answers: the alert stands in, without a long
// wait (the simple API itself has no time-out).
TEST(SoundWithoutServer, AlertsQuickly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeTone(dir.filePath("klingeln.wav"), 8000, 1, 0.5, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EnvOverride cookie("PULSE_COOKIE", QFile::encodeName(dir.filePath("cookie")));

    // A socket left behind by a server that is gone: connecting is refused.
    const QByteArray stale = QFile::encodeName(dir.filePath("stale"));
    {
        const int fd = bindUnixSocket(dir.filePath("stale"));
        ASSERT_GE(fd, 0);
        close(fd);
    }
    // A server that takes the connection and never answers (a stalled one).
    const QByteArray stalled = QFile::encodeName(dir.filePath("stalled"));
    const int listener = bindUnixSocket(dir.filePath("stalled"));
    ASSERT_GE(listener, 0);
    ASSERT_EQ(listen(listener, 4), 0);
    const struct {
        QByteArray server;
        double within;
    } servers[] = {{"unix:" + QFile::encodeName(dir.filePath("missing")), 1.0},
                   {"unix:" + stale, 1.0},
                   {"unix:" + stalled, 2.5}};
    for (const auto& [server, within] : servers) {
        SCOPED_TRACE(server.constData());
        EnvOverride env("PULSE_SERVER", server);
        int alerts = 0;
        platform::PulseSound sound([&] { ++alerts; });
        const double took = secondsOf([&] { sound.play(dir.filePath("klingeln.wav")); });
        EXPECT_EQ(alerts, 1);
        EXPECT_LT(took, within);
        // The next alarm while that server still hangs: the alert at once.
        const double again = secondsOf([&] { sound.play(dir.filePath("klingeln.wav")); });
        EXPECT_EQ(alerts, 2);
        EXPECT_LT(again, within);
    }
    close(listener);
}

} // namespace
