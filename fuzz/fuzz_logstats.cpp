// SPDX-License-Identifier: GPL-3.0-or-later
// The statistics' reading of a logbook, on any bytes under three regional settings (the
// first byte chooses them, the second where an append splits the file). What it counts is
// what its line parser recognised: the sums are the sums of the records, each line is a
// record, a memo line (of the memo's shape) after one, an accounting line whose amount can
// be read, a blank or header line, or counted as not recognised; the months, the parties
// and the periods each add up to the total; and one read, a read in parallel chunks and a
// read of the start followed by one of the append give the same summary.
#include "logbook/statistics/logstats.h"

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "logstats: %s\n", what);
    std::abort();
}

platform::RegionalSettings settings(int which) {
    platform::RegionalSettings rs = platform::RegionalSettings::german();
    if (which == 1) { // en_US
        rs.dateFormat = QStringLiteral("%m/%d/%Y");
        rs.timeFormat = QStringLiteral("%r");
        rs.amSuffix = QStringLiteral("AM");
        rs.pmSuffix = QStringLiteral("PM");
        rs.decimalSeparator = QLatin1Char('.');
        rs.thousandsSeparator = QStringLiteral(",");
    } else if (which == 2) { // ISO dates, month names in a pattern of its own
        rs.dateFormat = QStringLiteral("%e. %b %y");
        rs.timeFormat = QStringLiteral("%H.%M.%S");
    }
    return rs;
}

bool sameFigures(const logstats::Figures& a, const logstats::Figures& b) {
    return a.calls == b.calls && a.seconds == b.seconds && a.units == b.units && a.cents == b.cents;
}

void expectSame(const logstats::Summary& a, const logstats::Summary& b, const char* what) {
    if (a.records != b.records || a.unrecognised != b.unrecognised || a.lines != b.lines)
        fail(what);
    if (a.months.size() != b.months.size() || a.parties.size() != b.parties.size() ||
        a.periods.size() != b.periods.size())
        fail(what);
    for (const auto& [k, f] : a.months) {
        const auto it = b.months.find(k);
        if (it == b.months.end() || !sameFigures(f, it->second))
            fail(what);
    }
    for (const auto& [k, p] : a.parties) {
        const auto it = b.parties.find(k);
        if (it == b.parties.end() || !sameFigures(p, it->second) || p.name != it->second.name ||
            p.firstDay != it->second.firstDay || p.lastDay != it->second.lastDay)
            fail(what);
    }
    for (size_t i = 0; i < a.periods.size(); ++i) {
        const logstats::Period& p = a.periods[i];
        const logstats::Period& q = b.periods[i];
        if (!sameFigures(p, q) || p.firstDay != q.firstDay || p.lastDay != q.lastDay ||
            p.closed != q.closed || p.accountedKnown != q.accountedKnown ||
            p.accountedCents != q.accountedCents || p.accountingLine != q.accountingLine)
            fail(what);
    }
}

// The file the reader maps, rewritten for each input; in memory where /dev/shm is there.
const QString& scratch() {
    static const QString path = [] {
        std::string name = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        name += "/fuzz_logstats.XXXXXX";
        const int fd = ::mkstemp(name.data());
        if (fd < 0)
            fail("no scratch file");
        ::close(fd);
        return QString::fromLocal8Bit(name.c_str());
    }();
    return path;
}

void write(std::string_view bytes) {
    std::FILE* f = std::fopen(scratch().toLocal8Bit().constData(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
        fail("cannot write the scratch file");
}

struct Model {
    logstats::Figures total;
    int64_t lines = 0, records = 0, memos = 0, accountings = 0, plain = 0, unrecognised = 0;
    struct Accounted {
        bool known;
        int64_t cents;
    };
    std::vector<Accounted> accounted; // each accounting line's amount, when it can be read
};

// Each line classified with the parser alone, in the order the reader must take.
Model model(const logstats::LineParser& parser, std::string_view text) {
    Model m;
    bool pending = false;
    size_t p = 0;
    while (p < text.size()) {
        size_t nl = text.find('\n', p);
        const bool last = nl == std::string_view::npos;
        if (last)
            nl = text.size();
        std::string_view line = text.substr(p, nl - p);
        // A last line without its line end counts as far as the reader keeps it.
        if (last)
            line = line.substr(0, 4096);
        p = nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (m.lines == 0 && line.substr(0, 3) == "\xef\xbb\xbf")
            line.remove_prefix(3);
        ++m.lines;
        logstats::Record r;
        int64_t cents;
        bool known;
        bool damaged = false;
        if (parser.record(line, &r, &damaged)) {
            if (r.number.data() < line.data() ||
                r.number.data() + r.number.size() > line.data() + line.size())
                fail("a record's number outside its line");
            ++m.records;
            m.total.add({1, r.seconds, r.units, r.cents});
            pending = true;
            continue;
        }
        const bool wasPending = pending;
        pending = false;
        if (damaged) {
            ++m.unrecognised; // a record's beginning, nothing else
        } else if (parser.accounting(line, &cents, &known)) {
            // One whose amount cannot be read ends no period.
            if (known) {
                ++m.accountings;
                m.accounted.push_back({known, cents});
            } else {
                ++m.unrecognised;
            }
        } else if (logstats::LineParser::blank(line) || logstats::LineParser::header(line)) {
            ++m.plain;
        } else if (wasPending && logstats::LineParser::memoShape(line)) {
            ++m.memos;
        } else {
            ++m.unrecognised;
        }
    }
    return m;
}

logstats::Summary read(const platform::RegionalSettings& rs, int threads) {
    logstats::LogbookReader reader(rs);
    if (threads > 1)
        reader.setParallelFrom(0);
    if (reader.update(scratch(), nullptr, threads) != logstats::LogbookReader::Result::Read)
        fail("a regular file not read");
    return reader.snapshot();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const platform::RegionalSettings rs = settings(data[0] % 3);
    const size_t split = (size - 2) * data[1] / 255;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const logstats::LineParser parser(rs);

    const Model m = model(parser, text);
    if (m.records + m.memos + m.accountings + m.plain + m.unrecognised != m.lines)
        fail("a line neither recognised nor counted");

    write(text);
    const logstats::Summary one = read(rs, 1);
    if (one.lines != m.lines || one.records != m.records || one.unrecognised != m.unrecognised)
        fail("lines, records or unrecognised lines miscounted");
    if (!sameFigures(one.total(), m.total))
        fail("the total is not the sum of the records");
    logstats::Figures parties, periods;
    for (const auto& [k, p] : one.parties)
        parties.add(p);
    for (const logstats::Period& p : one.periods)
        periods.add(p);
    if (!sameFigures(parties, m.total) || !sameFigures(periods, m.total))
        fail("parties or periods do not add up to the total");
    if (one.periods.size() != m.accounted.size() + 1 || one.periods.back().closed)
        fail("not one period per accounting line and one open");
    for (size_t i = 0; i < m.accounted.size(); ++i) {
        const logstats::Period& p = one.periods[i];
        if (!p.closed || p.accountedKnown != m.accounted[i].known ||
            (p.accountedKnown && p.accountedCents != m.accounted[i].cents))
            fail("an accounting line's amount");
    }

    expectSame(one, read(rs, 4), "a read in parallel chunks differs");

    // The start first, as the program reads a logbook that grows, then the whole file.
    write(text.substr(0, split));
    logstats::LogbookReader reader(rs);
    if (reader.update(scratch()) != logstats::LogbookReader::Result::Read)
        fail("the start not read");
    write(text);
    if (reader.update(scratch()) != logstats::LogbookReader::Result::Read)
        fail("the append not read");
    expectSame(one, reader.snapshot(), "a read of an append differs");
    return 0;
}
