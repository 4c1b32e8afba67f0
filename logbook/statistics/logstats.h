#pragma once

#include "platform/regional.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Reading the logbook back for the statistics window: record lines in any of the formats
// the program writes (under the current regional settings, German or en_US), memo lines,
// accounting lines. Only sums are kept, so memory does not grow with the file.
namespace logstats {

// Days since 1970-01-01 of a calendar date, and back.
int32_t dayNumber(int year, int month, int day);
void civilDate(int32_t days, int* year, int* month, int* day);
inline int32_t monthKey(int year, int month) {
    return year * 12 + (month - 1);
}

struct Figures {
    int64_t calls = 0;
    int64_t seconds = 0;
    int64_t units = 0;
    int64_t cents = 0; // the charge column as written, in hundredths
    void add(const Figures& o) {
        calls += o.calls;
        seconds += o.seconds;
        units += o.units;
        cents += o.cents;
    }
};

struct PartyFigures : Figures {
    std::string name; // from the last memo line that named one; raw file bytes
    int32_t firstDay = INT32_MAX;
    int32_t lastDay = INT32_MIN;
};

// A period ends with an accounting line; the last one is still open.
struct Period : Figures {
    int32_t firstDay = INT32_MAX;
    int32_t lastDay = INT32_MIN;
    bool closed = false;
    bool accountedKnown = false;
    int64_t accountedCents = 0;
    int64_t accountingLine = 0; // line number of the accounting line, 1-based
};

struct Summary {
    std::map<int32_t, Figures> months;                     // by monthKey
    std::unordered_map<std::string, PartyFigures> parties; // by number, blanks, "-" and "/" out
    std::vector<Period> periods{Period{}};
    int64_t records = 0; // records read, filtered or not
    int64_t unrecognised = 0;
    int64_t lines = 0;
    Figures total() const;
};

// One call record as read.
struct Record {
    int32_t day = 0;
    int32_t month = 0; // monthKey
    int32_t seconds = 0;
    int64_t units = 0;
    int64_t cents = 0;
    std::string_view number; // as written, trimmed
};

// The party's key: the number without blanks, dashes and slashes.
std::string partyKey(std::string_view number);
// A file line's text: UTF-8 when it is valid UTF-8 beyond ASCII, else Windows-1252.
QString decodeLine(std::string_view bytes);

// Recognises the lines of a logbook.
class LineParser {
public:
    // thisYear places two-digit years (0: the year of the system clock).
    explicit LineParser(const platform::RegionalSettings& current, int thisYear = 0);
    ~LineParser();
    LineParser(const LineParser&);

    // A record with all its fields and every value in range. *damaged: the line begins as
    // a record does (a date and a time) but is not a whole one.
    bool record(std::string_view line, Record* out, bool* damaged = nullptr) const;
    // "Gesamtgebühren:" lines; *known false when the amount cannot be read.
    bool accounting(std::string_view line, int64_t* cents, bool* known) const;
    static bool header(std::string_view line);
    static bool blank(std::string_view line);
    // Whether a line has the shape of a memo line: a name, two blanks, the text.
    static bool memoShape(std::string_view line);
    // The name and the memo of a memo line (bytes as written, trimmed).
    static void memo(std::string_view line, std::string_view* name, std::string_view* text);

    struct DatePattern;

private:
    bool date(std::string_view line, size_t* pos, int* y, int* m, int* d, bool* shape) const;
    bool recordFields(std::string_view line, Record* out, bool* shape) const;
    bool amount(QStringView text, int64_t* cents) const;
    std::vector<DatePattern> dates_;
    QString currency_; // the regional currency symbol, which may be longer than four
};

// What is counted: a date range (day numbers, inclusive) and a text found in the name,
// the number or the memo (case ignored). The phone book gives names to numbers.
struct Filter {
    int32_t fromDay = INT32_MIN;
    int32_t toDay = INT32_MAX;
    QString text;
    std::unordered_map<std::string, QString> phoneBook; // partyKey -> name
    bool empty() const { return fromDay == INT32_MIN && toDay == INT32_MAX && text.isEmpty(); }
};

// Feeds lines in file order and folds each record, with its memo when one follows, into a
// summary. The chunks of a file read in parallel each get one; join() puts them together.
class Aggregator {
public:
    Aggregator(const LineParser& parser, const Filter& filter, bool chunkStart);

    // A line without its line end.
    void line(std::string_view text);
    // Ends the input: a pending record is counted.
    void finish();
    // This chunk begins the file: its first line may carry a byte-order mark.
    void atFileStart() { fileStart_ = true; }
    // Appends what `next`, fed the lines right after this one's, has counted.
    void join(Aggregator&& next);

    // What was counted, the parties gathered from the table below.
    Summary summary() const;
    int64_t lines() const { return sum_.lines; }

    // For the second pass: called for each record that passes the filter, with its memo.
    std::function<void(const Record&, std::string_view name, std::string_view memo)> onRecord;
    // For the second pass: called with the line number of each line not understood.
    std::function<void(int64_t line)> onUnrecognised;

private:
    void fold(const Record& r, std::string_view name, std::string_view memo);
    void flushPending(std::string_view memoLine);
    void unrecognised();
    bool passes(const Record& r, std::string_view name, std::string_view memo) const;

    const LineParser* parser_;
    const Filter* filter_;
    Summary sum_;
    Record pending_;
    std::string pendingNumber_;
    bool hasPending_ = false;
    // A chunk in the middle of a file does not know whether its first line is a memo.
    bool chunkStart_ = false;
    bool fileStart_ = false;
    bool leadMemo_ = false; // firstLine_ may be the memo of the chunk before's last record
    std::string firstLine_;
    std::string key_; // reused buffer
    // The month counted last; a copy of this object does not use it (monthOwner_).
    const Aggregator* monthOwner_ = nullptr;
    int32_t lastMonth_ = 0;
    Figures* lastMonthFigures_ = nullptr;
    // The parties while counting: open addressing on the key's hash, for speed; the summary
    // gets them as a map.
    struct Slot {
        uint64_t hash = 0;
        int32_t index = -1;
    };
    std::vector<Slot> slots_;
    std::vector<std::pair<std::string, PartyFigures>> partyList_;
    PartyFigures& party(const std::string& key, uint64_t hash);
    QString textLower_;
    bool unfiltered_ = true;
    QString textKey_; // the filter text as a party key
};

// A file read so far: the summary, where it ended and what is still open at the end.
class LogbookReader {
public:
    explicit LogbookReader(const platform::RegionalSettings& current, int thisYear = 0);

    void setFilter(Filter f);
    const Filter& filter() const { return filter_; }

    struct Progress {
        std::atomic<int64_t> done{0};
        std::atomic<int64_t> total{0};
        std::atomic<bool> cancel{false};
    };
    enum class Result { Read, Cancelled, Failed };
    // Which file, how long and when last changed.
    struct Stamp {
        uint64_t device = 0, inode = 0;
        int64_t size = -1, seconds = 0, nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };

    // Reads what was appended since the last read, or everything again when the file got
    // shorter or its earlier bytes changed. threads 0: as many as the machine has.
    Result update(const QString& path, Progress* progress = nullptr, int threads = 0);
    // The summary with the record still open at the end counted.
    Summary snapshot() const;
    QString error() const { return error_; }
    void reset();
    // Below this many bytes a read stays on one thread.
    void setParallelFrom(int64_t bytes) { parallelFrom_ = bytes; }

    // Second passes, filtered as the summary: the memo texts of one party's calls (date and
    // text; at most `limit`, the count of all in *total), and the numbers of the lines not
    // understood.
    struct Memo {
        int32_t day;
        QString name;
        QString text;
    };
    std::vector<Memo> memos(const QString& path, const std::string& party, size_t limit,
                            int64_t* total, Progress* progress = nullptr) const;
    std::vector<int64_t> unrecognisedLines(const QString& path, size_t limit,
                                           Progress* progress = nullptr) const;

private:
    LineParser parser_;
    Filter filter_;
    std::unique_ptr<Aggregator> agg_;
    void remember(const char* data, int64_t end, const Stamp& stamp, int threads);

    int64_t offset_ = 0;
    std::vector<uint64_t> hashes_; // of the blocks read, to notice a file changed in place
    Stamp stamp_;                  // the file when it was last read
    std::string tail_;             // a last line without its line end, counted in snapshots only
    QString error_;
    int64_t parallelFrom_ = 8 << 20;
};

} // namespace logstats
