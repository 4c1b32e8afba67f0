#pragma once

#include <QByteArray>

namespace platform {

// Reads a text file's bytes by the program's line rules: a line ends at CR (a LF right
// after it is skipped); a LF alone is an ordinary character; Ctrl-Z (26) ends the text.
class TextReader {
public:
    static constexpr int kMaxLine = 255;

    explicit TextReader(const QByteArray& data);

    // True when no character is left (end of data or Ctrl-Z). Used by the tests only.
    bool atEof() const;

    // The characters up to the end of the line, at most 255 (the rest of the line is
    // skipped), then moves to the start of the next line. At the end: an empty text.
    QByteArray readLine();

    // The number token of a settings line: skips characters <= 32 (across lines), takes the
    // next run of characters > 32 (at most 64), matches it against
    // [+-]digits[.digits][(E|e)[+-]digits] and then skips the rest of its line.
    // No token gives 0. Throws Failure(badNumberText()) for anything else.
    double readNumber();

private:
    QByteArray data_;
    qsizetype pos_ = 0;
};

// The number grammar alone, for the reader above and the fuzzer: true and *value set when
// token is a valid number.
bool parseNumberToken(const QByteArray& token, double* value);

} // namespace platform
