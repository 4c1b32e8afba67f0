// The statistics' reading of a big logbook against `wc -l` on the same file in the same run,
// the reader's anonymous memory (heap and stacks; the mapped file's pages do not count), and
// the opening of the statistics window on a 10 MB logbook through the real main window.
//
// The 1 GB logbook is generated once under $DORSVAL_BENCH_DIR (default /tmp) and kept.
#include "app/tf_gebuhr.h"
#include "logbook/statistics/logstats.h"
#include "logbook/widgets/statisticsplugin.h"
#include "rig.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QThread>

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

QString benchDir() {
    // A variable that is set but empty counts as unset, so the path never starts at the root by
    // accident.
    const QString d = qEnvironmentVariable("DORSVAL_BENCH_DIR");
    return d.isEmpty() ? QStringLiteral("/tmp") : d;
}

// A logbook of about `bytes`: records in German and en_US formats, most with a memo line,
// an accounting now and then, 2,000 parties.
void generate(const std::string& path, int64_t bytes) {
    // The fixed seed gives the same calls on each generation, so figures from a regenerated
    // logbook stay comparable.
    std::mt19937 rng(42);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fputs("Datum      von       bis       Zeit     Einh.    DM    Telefonnummer\r\n", f);
    std::fputs("---------------------------------------------------------------------\r\n", f);
    std::string buf;
    buf.reserve(1 << 20);
    int64_t written = 0;
    int64_t n = 0;
    char line[256];
    // Only flushed bytes count, so the loop ends right after a flush that reaches the size. The
    // file is therefore never shorter than asked for, which logbookOf relies on, and may run over
    // by up to about 1 MB.
    while (written < bytes) {
        // Call 1800 falls on day 2, that is 3 January 1996. The remainder below starts the dates
        // again at 1996 after 10,000 days, or 9,000,000 calls.
        const int day = static_cast<int>(n / 900); // about 900 calls a day
        int y, m, d;
        logstats::civilDate(logstats::dayNumber(1996, 1, 1) + day % 10000, &y, &m, &d);
        const int secs = static_cast<int>(rng() % 3600);
        // Each started 90 s is a unit of 12 pfennigs: 200 s give 200 / 90 + 1 = 3 units and 36,
        // printed as 0,36.
        const int units = secs / 90 + 1;
        const int cents = units * 12;
        const int party = static_cast<int>(rng() % 2000);
        const int h = static_cast<int>(rng() % 24), mi = static_cast<int>(rng() % 60);
        int len;
        if (n % 3 == 0) { // en_US
            // Twelve-hour clock: hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
            const int h12 = h % 12 == 0 ? 12 : h % 12;
            len =
                std::snprintf(line, sizeof line,
                              "%02d/%02d/%04d %02d:%02d:07 %s  %02d:%02d:09 %s  %02d:%02d:%02d "
                              "%5d %4d.%02d  %14s\r\n",
                              m, d, y, h12, mi, h < 12 ? "AM" : "PM", h12, mi, h < 12 ? "AM" : "PM",
                              secs / 3600, secs / 60 % 60, secs % 60, units, cents / 100,
                              cents % 100, ("030 " + std::to_string(4000000 + party)).c_str());
        } else {
            len = std::snprintf(line, sizeof line,
                                "%02d.%02d.%04d %02d:%02d:07  %02d:%02d:09  %02d:%02d:%02d %5d "
                                "%4d,%02d  %14s\r\n",
                                d, m, y, h, mi, h, mi, secs / 3600, secs / 60 % 60, secs % 60,
                                units, cents / 100, cents % 100,
                                ("089 12-" + std::to_string(30000 + party)).c_str());
        }
        buf.append(line, len);
        if (n % 5 != 4) { // four calls in five carry a memo
            len = std::snprintf(line, sizeof line, "%-19s  %s %d\r\n",
                                ("Kunde " + std::to_string(party)).c_str(), "Angebot besprochen",
                                static_cast<int>(n % 97));
            buf.append(line, len);
        }
        // The umlaut is a single Latin-1 byte, not UTF-8. The h after it is no hex digit, so the
        // escape ends where it should.
        if (n % 50000 == 49999)
            buf.append("Gesamtgeb\xfchren:  3.456,78 DM\r\n\r\n");
        ++n;
        // Flushing 512 bytes early leaves room for one more round of call, memo and accounting
        // line, so the buffer does not outgrow its reserve.
        if (buf.size() > (1u << 20) - 512) {
            std::fwrite(buf.data(), 1, buf.size(), f);
            written += static_cast<int64_t>(buf.size());
            buf.clear();
        }
    }
    std::fwrite(buf.data(), 1, buf.size(), f);
    std::fclose(f);
}

std::string logbookOf(int64_t bytes, const char* name) {
    const std::string path = (benchDir() + QLatin1Char('/') + QLatin1String(name)).toStdString();
    struct stat st {};
    // A missing or too short file, such as one left by an interrupted run, is written anew. A kept
    // file of full size is not compared with what generate would write now, so a change there
    // needs a new file name or the old file deleted.
    if (stat(path.c_str(), &st) != 0 || st.st_size < bytes)
        generate(path, bytes);
    return path;
}

const std::string& bigLogbook() {
    // Runs on the first call only, so both benchmarks get the same file and a generation happens
    // outside their timed sections.
    static const std::string path = logbookOf(1000000000, "dorsval-bench-logbuch-1g-v2.txt");
    return path;
}

int64_t fileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// Reads the whole file once so that both contenders meet a warm page cache.
void warm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> b(1 << 20);
    // The last, partial read sets the stream's fail state but still has a count, hence the second
    // condition. A file of 2.5 MiB takes two full reads, one of half a block and one of nothing,
    // which ends the loop.
    while (in.read(b.data(), static_cast<std::streamsize>(b.size())) || in.gcount() > 0) {
    }
}

// The fastest wc run in seconds, 0 until BM_WcL has run. BM_SummariseBigLogbook divides by it, so
// BM_WcL must stay registered first.
double wcSeconds = 0;

void BM_WcL(benchmark::State& state) {
    const std::string& path = bigLogbook();
    warm(path);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // The time taken includes starting the process, as wc has no other way to run.
        const pid_t pid = fork();
        if (pid == 0) {
            // The count goes to /dev/null to keep it out of the benchmark's own output.
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execlp("wc", "wc", "-l", path.c_str(), static_cast<char*>(nullptr));
            // Reached only when wc could not be started. _exit leaves the stdio buffers copied
            // from the parent unflushed, so nothing is printed twice.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        wcSeconds = wcSeconds == 0 ? s : std::min(wcSeconds, s);
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}
BENCHMARK(BM_WcL)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Anonymous resident memory of the process (heap, stacks); file pages are not in it.
int64_t rssAnonKb() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "RssAnon:") {
            int64_t kb = 0;
            in >> kb;
            return kb;
        }
        // Drops the rest of the line, so that the next word read is again a key.
        in.ignore(1 << 10, '\n');
    }
    // No such line in the status file: anon_MB then comes out as 0.
    return 0;
}

void BM_SummariseBigLogbook(benchmark::State& state) {
    const std::string& path = bigLogbook();
    warm(path);
    int64_t peak = 0;
    int64_t records = 0;
    double best = 0;
    for (auto _ : state) {
        // Taken before the reader exists, so the peak is the growth during this iteration and not
        // the size of the process.
        const int64_t before = rssAnonKb();
        std::atomic<bool> stop{false};
        std::atomic<int64_t> high{before};
        std::thread watch([&] {
            while (!stop) {
                // A load followed by a store, not one atomic step. That is enough because the main
                // thread writes high only after the join.
                high = std::max<int64_t>(high, rssAnonKb());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        const auto t0 = std::chrono::steady_clock::now();
        logstats::LogbookReader reader(platform::RegionalSettings::german());
        reader.update(QString::fromStdString(path));
        const logstats::Summary s = reader.snapshot();
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        stop = true;
        watch.join();
        // A last sample while reader and summary are still alive, for growth that fell between two
        // samples.
        high = std::max<int64_t>(high, rssAnonKb());
        state.SetIterationTime(secs);
        best = best == 0 ? secs : std::min(best, secs);
        records = s.records;
        peak = std::max<int64_t>(peak, high - before);
        benchmark::DoNotOptimize(s.months.size());
    }
    const double size = static_cast<double>(fileSize(path));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
    state.counters["records"] = static_cast<double>(records);
    state.counters["anon_MB"] = static_cast<double>(peak) / 1024.0;
    // Both wc figures show 0 when BM_WcL was filtered out of the run.
    state.counters["wc_GBps"] = wcSeconds > 0 ? size / wcSeconds / 1e9 : 0;
    // Taken from the fastest iteration, like wc's time: 1 GB in 0.5 s gives 2, and against a wc of
    // 0.2 s the ratio below is 0.4.
    state.counters["GBps"] = size / best / 1e9;
    // Our speed over wc's: at least 1/3 is the goal.
    state.counters["speed_vs_wc"] = wcSeconds > 0 ? wcSeconds / best : 0;
}
BENCHMARK(BM_SummariseBigLogbook)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The logbook the window opens on.
void writeLogbook(const QDir& dir, const QByteArray& bytes) {
    QFile f(dir.filePath(QStringLiteral("logbuch.txt")));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// Opening the window on a 10 MB logbook until its figures show; the first opening loads the
// window's library, the later ones find it loaded.
void openWindow(benchmark::State& state) {
    const std::string source = logbookOf(10000000, "dorsval-bench-logbuch-10m-v2.txt");
    QFile in(QString::fromStdString(source));
    in.open(QIODevice::ReadOnly);
    const QByteArray bytes = in.readAll();
    for (auto _ : state) {
        // A fresh window for each opening; building it stays out of the figure, since only the
        // time set by hand below counts.
        Rig rig([&bytes](const QDir& dir) { writeLogbook(dir, bytes); });
        TF_Gebuhr* w = rig.window();
        w->statisticsDirs = {QStringLiteral(DORSVAL_STATISTICS_DIR)};
        QElapsedTimer t;
        t.start();
        w->findChild<QAction*>(QStringLiteral("M_Statistik"))->trigger();
        StatisticsWindow* s = w->statistics();
        // Events must be run here for the window to finish its work. The 10 s limit keeps a
        // reading that never ends from hanging the benchmark.
        while (s && s->busy() && t.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QThread::usleep(100);
        }
        // One more pass for what the finished reading left queued; it is part of the measured
        // time.
        QCoreApplication::processEvents();
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        const QString status =
            s ? s->widget()->findChild<QLabel*>(QStringLiteral("L_Status"))->text() : QString();
        // Also catches a window that did not open, since the status is then empty.
        if (!status.contains(QStringLiteral("Anrufe")))
            state.SkipWithError("no figures shown");
    }
}

void BM_OpenWindow10MB_First(benchmark::State& state) {
    openWindow(state);
}
// One iteration only, as a second would find the library loaded. For the same reason it must be
// registered before BM_OpenWindow10MB_Again.
BENCHMARK(BM_OpenWindow10MB_First)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
void BM_OpenWindow10MB_Again(benchmark::State& state) {
    openWindow(state);
}
BENCHMARK(BM_OpenWindow10MB_Again)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
