// The tariff file: any bytes give a table or one message naming the file, never a crash. A
// table keeps its promises: at most 99 regions, a currency of at most four characters, and
// for every region and day class ranges that start at 00:00, follow on without a gap and
// lead to a rule, so that every second of the day is rated.
#include "metering/tarifffile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "tarifffile: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const platform::RegionalSettings rs = platform::RegionalSettings::german();
    const tariff::ParseResult r = tariff::parseTariffFile(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), rs);
    if (!r.table) {
        if (!r.error.startsWith(QLatin1String("tarife.txt")))
            fail("a refusal that does not name the file");
        return 0;
    }
    const tariff::FileTable& t = *r.table;
    if (t.regions.empty() || t.regions.size() > size_t(tariff::kMaxFileRegions))
        fail("region count");
    if (t.currency.isEmpty() || t.currency.toUcs4().size() > tariff::kMaxCurrencyChars)
        fail("currency");
    if (t.defaultRegion < 0 || size_t(t.defaultRegion) >= t.regions.size())
        fail("default region");
    for (size_t i = 0; i < t.regions.size(); ++i) {
        const tariff::FileRegion& reg = t.regions[i];
        if (reg.lineTails.size() != reg.rules.size())
            fail("a line tail per rule");
        for (const auto& ranges : reg.days) {
            if (ranges.empty() || ranges.front().from != 0)
                fail("a day that does not start at 00:00");
            for (size_t k = 0; k < ranges.size(); ++k) {
                const tariff::FileRule& rule = reg.rules.at(size_t(ranges[k].rule));
                if (rule.from != ranges[k].from || rule.to <= rule.from)
                    fail("a range that is not its rule's");
                const int next = k + 1 < ranges.size() ? ranges[k + 1].from : 86400;
                if (rule.to != next)
                    fail("a gap or an overlap");
                if (!(rule.unitSeconds >= 0.1 && rule.unitSeconds <= 999) || rule.price < 0)
                    fail("unit length or price");
                if (rule.nextSeconds != 0 && !(rule.nextSeconds >= 0.1 && rule.nextSeconds <= 999))
                    fail("next step");
            }
        }
        if (reg.connectionFee < 0 || reg.minimum < 0)
            fail("fee or minimum");
        // A listed prefix is its region's, and a number starting with it finds that region.
        for (const QString& p : reg.prefixes)
            if (t.prefixes.regionOf(p) != int(i) || t.regionForNumber(p + "1") < 0)
                fail("a prefix without its region");
        for (int day = 1; day <= 7; ++day)
            for (int s : {0, 28800, 64800, 64801, 86399}) {
                const auto e = t.evaluate(QTime(0, 0).addSecs(s), day, day == 3, int(i), {}, rs);
                if (!(e.unitSeconds > 0) || !e.line.contains(QLatin1String(" Uhr, ")))
                    fail("an evaluation without a rate");
            }
    }
    return 0;
}
