#include "platform/textreader.h"

#include "platform/errors.h"

#include <charconv>
#include <system_error>

namespace platform {

namespace {

constexpr char kCtrlZ = 26;
constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr int kMaxToken = 64;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

TextReader::TextReader(const QByteArray& data) : data_(data) {
    // Nothing after a Ctrl-Z is text.
    const qsizetype z = data_.indexOf(kCtrlZ);
    if (z >= 0)
        data_.truncate(z);
}

bool TextReader::atEof() const {
    return pos_ >= data_.size();
}

QByteArray TextReader::readLine() {
    const qsizetype n = data_.size();
    const qsizetype start = pos_;
    qsizetype end = start;
    while (end < n && data_[end] != kCr)
        ++end;
    QByteArray line = data_.mid(start, qMin<qsizetype>(end - start, kMaxLine));
    pos_ = end;
    if (pos_ < n) {
        ++pos_; // the CR
        if (pos_ < n && data_[pos_] == kLf)
            ++pos_;
    }
    return line;
}

double TextReader::readNumber() {
    const qsizetype n = data_.size();
    while (pos_ < n && static_cast<unsigned char>(data_[pos_]) <= 32)
        ++pos_;
    if (pos_ >= n)
        return 0;
    const qsizetype start = pos_;
    // The token ends at a blank or control character, or after kMaxToken characters.
    auto inToken = [&] {
        if (pos_ >= n || pos_ - start >= kMaxToken)
            return false;
        const auto c = static_cast<unsigned char>(data_[pos_]);
        return c > 32;
    };
    while (inToken())
        ++pos_;
    const QByteArray token = data_.mid(start, pos_ - start);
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
