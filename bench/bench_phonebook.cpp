// Start-up of the real main window and the phone-book save, against the number of
// entries. Both must grow linearly; a start-up with 100,000 entries must stay under twice
// the time of an empty phone book (run with --benchmark_counters_tabular=true).
#include "app/application.h"
#include "app/program.h"
#include "app/tf_gebuhr.h"
#include "phonebook/widgets/comboboxes.h"
#include "platform/clock.h"
#include "platform/diskspace.h"
#include "platform/sound.h"
#include "platform/widgets/messageboxes.h"
#include "support/fakeservices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

class StillTimer : public platform::Timer {
public:
    using Timer::Timer;
    void setInterval(int ms) override { interval_ = ms; }
    int interval() const override { return interval_; }
    void setEnabled(bool on) override { on_ = on; }
    bool isActive() const override { return on_; }

private:
    int interval_ = 0;
    bool on_ = false;
};

// A fixed Wednesday morning; the timers never fire.
class StillClock : public platform::Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 16), QTime(10, 0)); }
    qint64 sinceBootMs() const override { return 0; }
    platform::Timer* createTimer(QObject* parent, Qt::TimerType) override {
        return new StillTimer(parent);
    }
};

// Any box during a measured start-up is a fault of the set-up.
class NoBoxes : public platform::MessageBoxes {
public:
    void notice(const QString& t) override { fail(t); }
    bool question(const QString& t) override { return fail(t), false; }
    bool freeSpaceQuestion(const QString& t) override { return fail(t), true; }
    void dialerError(const QString& t) override { fail(t); }
    void standardError(const QString& t) override { fail(t); }
    int execDialog(QDialog*) override { return 0; }

private:
    static void fail(const QString& t) {
        std::fprintf(stderr, "unexpected box: %s\n", qPrintable(t));
        std::abort();
    }
};

// A working directory with settings, logbook and a phone book of n entries.
class Workplace {
public:
    explicit Workplace(int entries) {
        old_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        QByteArray book;
        book.reserve(qsizetype(entries) * 32);
        for (int i = 0; i < entries; ++i) {
            book += "Teilnehmer " + QByteArray::number(i) + "\r\n089 " +
                    QByteArray::number(100000 + i) + "\r\n" + QByteArray::number(i % 10) + "\r\n";
        }
        write("adressen.adr", book);
        write("dorsval.ini", "2\r\nPulse\r\n\r\ned\r\n0\r\nlogbuch.txt\r\nadressen.adr\r\n"
                             "true\r\nfalse\r\ntrue\r\nfalse\r\n");
        write("logbuch.txt", "");
        sv_.clock = &clock_;
        sv_.boxes = &boxes_;
        sv_.disk = &disk_;
        sv_.sound = &sound_;
        sv_.regional = platform::RegionalSettings::german();
    }
    ~Workplace() { QDir::setCurrent(old_); }

    // Program start as the real program does it, with the events it leaves to run.
    std::unique_ptr<TF_Gebuhr> start() const {
        auto w = startProgram(sv_);
        QCoreApplication::processEvents();
        return w;
    }

private:
    void write(const char* name, const QByteArray& bytes) {
        QFile f(dir_.filePath(QLatin1String(name)));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", name);
            std::abort();
        }
    }

    QTemporaryDir dir_;
    QString old_;
    StillClock clock_;
    NoBoxes boxes_;
    FakeDisk disk_;
    FakeSound sound_;
    platform::Services sv_;
};

void checkLoaded(benchmark::State& state, const TF_Gebuhr& w) {
    if (w.C_Adressen->count() != state.range(0))
        state.SkipWithError("the phone book was not loaded whole");
}

void BM_StartUp(benchmark::State& state) {
    const Workplace place(int(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<TF_Gebuhr> w = place.start();
        state.PauseTiming();
        checkLoaded(state, *w);
        w.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetComplexityN(std::max<int64_t>(1, state.range(0))); // the fit needs N > 0
}

void BM_SavePhoneBook(benchmark::State& state) {
    const Workplace place(int(state.range(0)));
    std::unique_ptr<TF_Gebuhr> w = place.start();
    checkLoaded(state, *w);
    for (auto _ : state)
        w->SavePhoneBook();
    state.SetComplexityN(std::max<int64_t>(1, state.range(0))); // the fit needs N > 0
}

// Opening the name list must not measure or decode every name either.
void BM_OpenNameList(benchmark::State& state) {
    const Workplace place(int(state.range(0)));
    std::unique_ptr<TF_Gebuhr> w = place.start();
    checkLoaded(state, *w);
    for (auto _ : state) {
        w->C_Adressen->showPopup();
        QCoreApplication::processEvents();
        w->C_Adressen->hidePopup();
        QCoreApplication::processEvents();
    }
    state.SetComplexityN(std::max<int64_t>(1, state.range(0)));
}

BENCHMARK(BM_StartUp)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_OpenNameList)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_SavePhoneBook)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
