#include "platform/textreader.h"

#include "platform/errors.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace platform {

namespace {

constexpr char kCtrlZ = 26;
constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr int kMaxToken = 64;
constexpr qsizetype kChunk = 64 * 1024;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

TextReader::TextReader(const QByteArray& data) : data_(data) {
    endAtCtrlZ();
}

TextReader::TextReader(Source source) : source_(std::move(source)) {}

void TextReader::endAtCtrlZ() {
    // Nothing after a Ctrl-Z is text.
    const qsizetype z = data_.indexOf(kCtrlZ);
    if (z >= 0) {
        data_.truncate(z);
        ended_ = true;
    }
}

bool TextReader::fill(bool skipNul) {
    if (pos_ < data_.size())
        return true;
    if (ended_ || !source_)
        return false;
    data_.resize(kChunk);
    pos_ = 0;
    const qsizetype n = source_(data_.data(), kChunk, skipNul);
    if (n <= 0) {
        data_.clear();
        ended_ = true;
        return false;
    }
    data_.truncate(n);
    endAtCtrlZ();
    return !data_.isEmpty();
}

bool TextReader::atEof() {
    return !fill(false);
}

QByteArray TextReader::readLine() {
    QByteArray line;
    appendLine(line);
    return line;
}

void TextReader::appendLine(QByteArray& out) {
    qsizetype kept = 0;
    // Past the kept characters the rest of the line is only looked through for its end, so
    // a source may skip what holds no line end (the holes of a sparse file).
    while (fill(kept >= kMaxLine)) {
        const char* p = data_.constData() + pos_;
        const qsizetype n = data_.size() - pos_;
        const void* cr = std::memchr(p, kCr, size_t(n));
        const qsizetype len = cr ? static_cast<const char*>(cr) - p : n;
        if (kept < kMaxLine) {
            const qsizetype take = qMin<qsizetype>(len, kMaxLine - kept);
            out.append(p, take);
            kept += take;
        }
        pos_ += len;
        if (cr) {
            ++pos_; // the CR
            if (fill(false) && data_[pos_] == kLf)
                ++pos_;
            break;
        }
    }
}

double TextReader::readNumber() {
    // Every character skipped here is 32 or less, as are the NULs of a hole.
    while (fill(true) && static_cast<unsigned char>(data_[pos_]) <= 32)
        ++pos_;
    QByteArray token;
    // The token ends at a blank or control character, or after kMaxToken characters.
    while (token.size() < kMaxToken && fill(false) && static_cast<unsigned char>(data_[pos_]) > 32)
        token.append(data_[pos_++]);
    if (token.isEmpty())
        return 0;
    readLine(); // the rest of the line, beyond a token cut at 64 characters too
    double value = 0;
    if (!parseNumberToken(token, &value))
        throw Failure(badNumberText());
    return value;
}

bool parseNumberToken(const QByteArray& token, double* value) {
    const char* s = token.constData();
    const qsizetype n = token.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const qsizetype mantStart = i;
    qsizetype intDigits = 0; // significant digits before the point
    bool seenNonZero = false;
    while (i < n && isDigit(s[i])) {
        if (s[i] != '0')
            seenNonZero = true;
        if (seenNonZero)
            ++intDigits;
        ++i;
    }
    if (i == mantStart)
        return false;
    qsizetype leadingFracZeros = 0;
    bool fracNonZero = false;
    if (i < n && s[i] == '.') {
        ++i;
        const qsizetype fracStart = i;
        while (i < n && isDigit(s[i])) {
            if (s[i] != '0')
                fracNonZero = true;
            else if (!fracNonZero)
                ++leadingFracZeros;
            ++i;
        }
        if (i == fracStart)
            return false;
    }
    long long exponent = 0;
    if (i < n && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        bool expNegative = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) {
            expNegative = s[i] == '-';
            ++i;
        }
        const qsizetype expStart = i;
        while (i < n && isDigit(s[i])) {
            if (exponent < 1000000)
                exponent = exponent * 10 + (s[i] - '0');
            ++i;
        }
        if (i == expStart)
            return false;
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return false;

    // The token is valid; from_chars does the correctly rounded conversion, without the sign
    // it does not accept in front.
    double v = 0;
    const auto [ptr, ec] = std::from_chars(s + mantStart, s + n, v, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Decimal exponent of the leading significant digit decides: too large fails, too
        // small is zero.
        const long long lead =
            intDigits > 0 ? exponent + intDigits - 1 : exponent - leadingFracZeros - 1;
        if (lead > 0)
            return false;
        v = 0;
    } else if (ec != std::errc() || ptr != s + n) {
        return false;
    }
    *value = negative ? -v : v;
    return true;
}

} // namespace platform
