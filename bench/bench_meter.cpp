// What a running call costs: one meter tick and one tariff evaluation on the real main
// window, the pure tariff evaluation, and one call record appended to a small and to a huge
// logbook. Each figure comes with a neighbour measured in the same run to compare against:
// the tick with a bare label's text change, the 1 GB append with the 1 KB append.
#include "app/tf_gebuhr.h"
#include "metering/tariff.h"
#include "rig.h"
#include "tariff99.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A city call at the morning rate, started with the Start button.
void startCall(Rig& rig) {
    rig.window()->C_Region->setCurrentIndex(0);
    rig.window()->Zeit2Timer();
    rig.window()->B_Start->click();
}

// One 200 ms tick of a running call: the handler alone (four ticks in five only move the
// rest display, the fifth counts a second and sets the title).
void BM_Zeit1Tick(benchmark::State& state) {
    Rig rig;
    startCall(rig);
    for (auto _ : state) {
        rig.clock().set(rig.clock().now().addMSecs(200));
        rig.window()->Zeit1Timer();
    }
}
BENCHMARK(BM_Zeit1Tick);

// The same tick with the repaint it causes (offscreen backing store).
void BM_Zeit1TickPainted(benchmark::State& state) {
    Rig rig;
    startCall(rig);
    for (auto _ : state) {
        rig.clock().set(rig.clock().now().addMSecs(200));
        rig.window()->Zeit1Timer();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_Zeit1TickPainted);

// Its floor: a bare label of the same size changes its text and repaints.
void BM_FloorLabelTickPainted(benchmark::State& state) {
    QWidget w;
    w.setFixedSize(345, 337);
    auto* label = new QLabel(QStringLiteral("90,0"), &w);
    label->setGeometry(208, 32, 49, 16);
    w.show();
    QCoreApplication::processEvents();
    int tenths = 900;
    for (auto _ : state) {
        tenths = tenths > 0 ? tenths - 1 : 900;
        label->setText(QStringLiteral("%1,%2").arg(tenths / 10).arg(tenths % 10));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_FloorLabelTickPainted);

// One run of the 30 s tariff timer on the real window.
void BM_Zeit2Timer(benchmark::State& state) {
    Rig rig;
    rig.window()->C_Region->setCurrentIndex(0);
    for (auto _ : state) {
        rig.clock().set(rig.clock().now().addSecs(30));
        rig.window()->Zeit2Timer();
    }
}
BENCHMARK(BM_Zeit2Timer);

// tarife.txt of 99 regions (4 or 11 rules each) read at start on the real window: read, parsed with
// the region box's and the tariff line's width checks, and put into the region box.
void BM_TariffFileLoad99OnWindow(benchmark::State& state) {
    Rig rig;
    {
        QFile f(rig.path(QStringLiteral("tarife.txt")));
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(ninetyNineTariffRegions(state.range(0) == 11)) < 0) {
            state.SkipWithError("cannot write the file");
            return;
        }
    }
    for (auto _ : state) {
        rig.window()->state().TariffFile.invalidate();
        rig.window()->loadTariffFile();
    }
    if (rig.window()->C_Region->count() != 99)
        state.SkipWithError("the file was not taken");
}
BENCHMARK(BM_TariffFileLoad99OnWindow)->Arg(4)->Arg(11)->Unit(benchmark::kMicrosecond);

// The evaluation alone, walking through the week in 30 s steps.
void BM_TariffEvaluate(benchmark::State& state) {
    const platform::RegionalSettings rs = platform::RegionalSettings::german();
    int second = 0, day = 1;
    double unit = 90;
    for (auto _ : state) {
        second = (second + 30) % 86400;
        if (second == 0)
            day = day % 7 + 1;
        const tariff::Evaluation e =
            tariff::evaluate(QTime(0, 0).addSecs(second), day, false, second % 10, unit, rs);
        unit = e.unitSeconds;
        benchmark::DoNotOptimize(e.line);
    }
}
BENCHMARK(BM_TariffEvaluate);

// One call record appended by the real handler to a logbook of the given size. The logbook
// grows as it does in use and is cut back to its size every 512 records (untimed; cutting
// after every record would make each append start a fresh page at the end of a page-aligned
// file, which measures the cut, not the size). The big one is allocated where the file
// system can, sparse otherwise.
void BM_WriteCallRecord(benchmark::State& state) {
    const off_t size = off_t(state.range(0));
    Rig rig;
    const QByteArray name = QFile::encodeName(rig.path(QStringLiteral("logbuch.txt")));
    const int fd = ::open(name.constData(), O_WRONLY);
    if (fd < 0) {
        state.SkipWithError("no logbook");
        return;
    }
    bool allocated = ::posix_fallocate(fd, 0, size) == 0;
    if (::ftruncate(fd, size) != 0) {
        ::close(fd);
        state.SkipWithError("cannot size the logbook");
        return;
    }
    startCall(rig);
    rig.clock().advance(65 * 1000); // a call of a minute and some
    int sinceCut = 0;
    for (auto _ : state) {
        rig.window()->WriteCallRecord();
        if (++sinceCut == 512) {
            sinceCut = 0;
            state.PauseTiming();
            if (::ftruncate(fd, size) != 0)
                state.SkipWithError("cannot cut the logbook back");
            state.ResumeTiming();
        }
    }
    ::close(fd);
    state.SetLabel(allocated ? "allocated" : "sparse");
}
BENCHMARK(BM_WriteCallRecord)->Arg(1 << 10)->Arg(1 << 30);

} // namespace
