// Own tariffs: one evaluation from a file of 99 regions, measured beside the built-in
// evaluation in the same run, and reading such a file from disk as the start-up does.
#include "metering/tariff.h"
#include "metering/tarifffile.h"
#include "platform/files.h"
#include "tariff99.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <vector>

// Stays outside the unnamed namespaces because bench_meter.cpp calls it too and expects exactly 99
// regions in the box. With long_ a region gets 11 rules (seven for Mo-Fr, three for Sa,So, one for
// Feiertag), otherwise 4; both forms cover every day group from 00:00 to 24:00.
QByteArray ninetyNineTariffRegions(bool long_) {
    // Standard names a region the loop writes, so the loop must run to at least 50.
    QByteArray b = "Tarif: Neunundneunzig\nWährung: €\nStandard: Zone 50\n";
    for (int i = 1; i <= 99; ++i) {
        // Adding 1000 and keeping the last three digits pads with zeros: i = 7 gives 1007, then "
        // 0,007 ".
        const QByteArray price = " 0," + QByteArray::number(1000 + i).right(3) + " ";
        // Runs from 2 to 91 and is never zero: i = 89 gives 91, i = 90 gives 2.
        const QByteArray u = " " + QByteArray::number(i % 90 + 2);
        b += "\nRegion: Zone " + QByteArray::number(i) + "\n";
        if (!long_) {
            b += "Mo-Fr 00:00-08:00" + u + price + "Nacht\n";
            b += "Mo-Fr 08:00-18:00" + u + price + "Tag\n";
            b += "Mo-Fr 18:00-24:00" + u + price + "Abend\n";
            b += "Sa,So,Feiertag 00:00-24:00" + u + price + "Wochenende\n";
            continue;
        }
        // Each span starts where the one before ends, so the seven leave no gap or overlap in the
        // day.
        const char* weekday[][3] = {
            {"00:00", "02:00", "Mondschein"}, {"02:00", "05:00", "Nacht"},
            {"05:00", "09:00", "Freizeit"},   {"09:00", "12:00", "Vormittag"},
            {"12:00", "18:00", "Nachmittag"}, {"18:00", "21:00", "Freizeit"},
            {"21:00", "24:00", "Mondschein"}};
        for (const auto& r : weekday)
            b += QByteArray("Mo-Fr ") + r[0] + "-" + r[1] + u + price + r[2] + "\n";
        b += "Sa,So 00:00-05:00" + u + price + "Mondschein\n";
        b += "Sa,So 05:00-21:00" + u + price + "Freizeit\n";
        b += "Sa,So 21:00-24:00" + u + price + "Mondschein\n";
        b += "Feiertag 00:00-24:00" + u + price + "Feiertag\n";
    }
    return b;
}

namespace {

// Pads only and never cuts: 7 becomes "07", while a number of three digits would keep all three.
QByteArray twoDigits(int i) {
    return QByteArray::number(i).rightJustified(2, '0');
}

} // namespace

// Writes exactly 10,000 prefixes, the count BM_PrefixLookup10000 insists on: 99 regions with one
// short and 100 long ones make 9,999, and region 1 adds one more.
QByteArray ninetyNineTariffRegionsWithPrefixes() {
    QByteArray b = "Tarif: Neunundneunzig\nWährung: €\nVerbindung: 0,0290\nWechsel: Takt\n";
    for (int i = 1; i <= 99; ++i) {
        const QByteArray price = " 0," + QByteArray::number(1000 + i).right(3) + "0/min ";
        b += "\nRegion: Zone " + QByteArray::number(i) + "\n";
        // Nine regions, 10 to 90, carry this extra line.
        if (i % 10 == 0)
            b += "Mindestens: 0,0500\n";
        b += "Vorwahl: 0" + twoDigits(i);
        // Every tenth prefix opens a new Vorwahl line. Region 7 has 007 first, then 007000 to
        // 007009 on one line, 007010 to 007019 on the next. The long prefixes all extend the
        // region's short one, so a lookup has to prefer the longer match.
        for (int j = 0; j < 100 + (i == 1); ++j)
            b += (j % 10 ? " 0" : "\nVorwahl: 0") + twoDigits(i) +
                 QByteArray::number(j).rightJustified(3, '0');
        b += "\n";
        b += "Mo-Fr 00:00-08:00 60/1" + price + "Nacht\n";
        b += "Mo-Fr 08:00-18:00 60/1" + price + "Tag\n";
        b += "Mo-Fr 18:00-24:00 60/1" + price + "Abend\n";
        b += "Sa,So,Feiertag 00:00-24:00 60/60" + price + "Wochenende\n";
    }
    return b;
}

namespace {

// Evaluations round the clock and the regions, as the 30 s timer asks for them.
void evaluateFile(benchmark::State& state, const QByteArray& file) {
    // Parsing is done before the loop, so only evaluate() is timed.
    const platform::RegionalSettings rs = platform::RegionalSettings::german();
    const tariff::ParseResult parsed = tariff::parseTariffFile(file, rs);
    if (!parsed.table) {
        state.SkipWithError(parsed.error.toStdString().c_str());
        return;
    }
    const tariff::FileTable& table = *parsed.table;
    int second = 0, day = 1;
    // Each result is handed back as the previous evaluation of the next call, so it has to outlive
    // the loop body.
    tariff::FileEvaluation e;
    for (auto _ : state) {
        second = (second + 30) % 86400;
        // The day moves on when the seconds wrap at midnight, and 7 is followed by 1.
        if (second == 0)
            day = day % 7 + 1;
        // The remainder keeps the region index between 0 and 98.
        e = table.evaluate(QTime(0, 0).addSecs(second), day, false, second % 99, e, rs);
        benchmark::DoNotOptimize(e.line);
    }
}

void BM_TariffFileEvaluate99(benchmark::State& state) {
    evaluateFile(state, ninetyNineTariffRegions(true));
}
BENCHMARK(BM_TariffFileEvaluate99);

// The same from a file billed in steps with fees and prefixes.
void BM_TariffFileEvaluate99Steps(benchmark::State& state) {
    evaluateFile(state, ninetyNineTariffRegionsWithPrefixes());
}
BENCHMARK(BM_TariffFileEvaluate99Steps);

// The region of a number as typed, among 10,000 prefixes: normalised, then the longest
// prefix. Numbers of every region, some matching six digits, some three.
void BM_PrefixLookup10000(benchmark::State& state) {
    const tariff::ParseResult parsed = tariff::parseTariffFile(
        ninetyNineTariffRegionsWithPrefixes(), platform::RegionalSettings::german());
    if (!parsed.table || parsed.table->prefixes.size() != 10000) {
        state.SkipWithError("not 10,000 prefixes");
        return;
    }
    std::vector<QString> numbers;
    // When i is a multiple of 3 the middle group has four digits from 1000 up, otherwise at least
    // three. So i = 1 gives "+49 02 007-7919", which fits 002007, while i = 3 gives "+49 04
    // 1021-23757", where no long prefix begins 004102 and 004 is left.
    for (int i = 0; i < 1000; ++i)
        numbers.push_back(QStringLiteral("+49 %1 %2-%3")
                              .arg(i % 99 + 1, 2, 10, QLatin1Char('0'))
                              .arg(i * 7 % 1000 + (i % 3 ? 0 : 1000), 3, 10, QLatin1Char('0'))
                              .arg(i * 7919 % 100000));
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parsed.table->regionForNumber(numbers[k]));
        k = (k + 1) % numbers.size();
    }
}
BENCHMARK(BM_PrefixLookup10000);

// Read from disk (letter case resolved) and parsed; 4 or 11 rules a region.
void BM_TariffFileRead99(benchmark::State& state) {
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    // The file is read by a relative name, so the working directory must be the temporary one.
    QDir::setCurrent(dir.path());
    {
        // Spelled differently from the name read below, so that finding the file includes
        // resolving its case. The block closes the file, which flushes it before the first read.
        QFile f(QStringLiteral("Tarife.TXT"));
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(ninetyNineTariffRegions(state.range(0) == 11)) < 0) {
            state.SkipWithError("cannot write the file");
            return;
        }
    }
    const platform::RegionalSettings rs = platform::RegionalSettings::german();
    for (auto _ : state) {
        // The result lives inside the loop, so freeing the table is timed along with reading and
        // parsing.
        const tariff::ParseResult r =
            tariff::parseTariffFile(platform::files::readAll(QStringLiteral("tarife.txt")), rs);
        if (!r.table)
            state.SkipWithError(r.error.toStdString().c_str());
        benchmark::DoNotOptimize(r.table);
    }
    // Must come before dir is destroyed, which deletes the directory.
    QDir::setCurrent(old);
}
// The argument is the number of rules a region; only 11 selects the long form.
BENCHMARK(BM_TariffFileRead99)->Arg(4)->Arg(11)->Unit(benchmark::kMicrosecond);

// 99 regions with steps, fees and 10,000 prefixes, read from disk and parsed.
void BM_TariffFileRead99Prefixes(benchmark::State& state) {
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        // Here the name matches the one read, unlike in BM_TariffFileRead99.
        QFile f(QStringLiteral("tarife.txt"));
        if (!f.open(QIODevice::WriteOnly) || f.write(ninetyNineTariffRegionsWithPrefixes()) < 0) {
            state.SkipWithError("cannot write the file");
            return;
        }
    }
    const platform::RegionalSettings rs = platform::RegionalSettings::german();
    for (auto _ : state) {
        const tariff::ParseResult r =
            tariff::parseTariffFile(platform::files::readAll(QStringLiteral("tarife.txt")), rs);
        if (!r.table)
            state.SkipWithError(r.error.toStdString().c_str());
        benchmark::DoNotOptimize(r.table);
    }
    QDir::setCurrent(old);
}
BENCHMARK(BM_TariffFileRead99Prefixes)->Unit(benchmark::kMicrosecond);

} // namespace
