#pragma once

#include <QByteArray>

#include <functional>

namespace platform {

// Reads a text file's bytes by the program's line rules: a line ends at CR (a LF right
// after it is skipped); a LF alone is an ordinary character; Ctrl-Z (26) ends the text.
class TextReader {
public:
    static constexpr int kMaxLine = 255;

    // Fills buf with up to max bytes of the text that follow, 0 at its end. skipNul: the
    // reader only looks for a CR or skips characters of code 32 or less there, so a run of
    // NULs (a hole of a sparse file) may be skipped instead of read.
    using Source = std::function<qsizetype(char* buf, qsizetype max, bool skipNul)>;

    explicit TextReader(const QByteArray& data);
    // Pulls the text in chunks: memory stays bounded whatever the size of the source.
    explicit TextReader(Source source);

    // True when no character is left (end of data or Ctrl-Z).
    bool atEof();

    // The characters up to the end of the line, at most 255 (the rest of the line is
    // skipped), then moves to the start of the next line. At the end: an empty text.
    QByteArray readLine();
    // readLine appending to out, without a text of its own.
    void appendLine(QByteArray& out);

    // The number token of a settings line: skips characters <= 32 (across lines), takes the
    // next run of characters > 32 (at most 64), matches it against
    // [+-]digits[.digits][(E|e)[+-]digits] and then skips the rest of its line.
    // No token gives 0. Throws Failure(badNumberText()) for anything else.
    double readNumber();

private:
    // True when a character is at pos_, reading the next chunk when needed.
    bool fill(bool skipNul);
    void endAtCtrlZ();

    QByteArray data_; // the whole text, or the chunk being read
    qsizetype pos_ = 0;
    Source source_;
    bool ended_ = false; // nothing more to pull (end of source or Ctrl-Z seen)
};

// The number grammar alone, for the reader above and the fuzzer: true and *value set when
// token is a valid number.
bool parseNumberToken(const QByteArray& token, double* value);

} // namespace platform
