/*
 * Checks the conversion between code page 1252 and Unicode, the reading of lines and numbers from
 * old text files, and the cutting of text that is inserted into a limited field. A TextReader
 * keeps one position that readLine, readNumber and atEof share, so the tests mix these calls and
 * then look at which line comes next. After a number, good or bad, the reader stands at the start
 * of the following line. The reader takes its bytes either whole or through a function that
 * delivers them piece by piece, and both ways must give the same lines.
 */
#include "platform/cp1252.h"
#include "platform/errors.h"
#include "platform/textfit.h"
#include "platform/textreader.h"

#include <cstring>
#include <gtest/gtest.h>

#include <QList>

#include <cmath>

using namespace platform;

namespace {

QByteArray allBytes() {
    QByteArray bytes;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b)
        bytes.append(static_cast<char>(b));
    return bytes;
}

} // namespace

// Covers the five bytes that the code page leaves unassigned as well as the NUL. The size is
// checked first: one character per byte is what makes the way back possible.
TEST(Cp1252, EveryByteSurvivesDecodeAndEncode) {
    const QByteArray bytes = allBytes();
    const QString text = decode1252(bytes);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(encode1252(text), bytes);
}

TEST(Cp1252, HighRangeIsWindowsNotLatin1) {
    struct Case {
        unsigned char byte;
        char16_t code;
    };
    // From 0x80 to 0x9F the code page differs from Latin-1: 0x80 is the euro sign, U+20AC. The
    // unassigned bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D decode to the control character of the same
    // number. From 0xA0 on, byte and code agree again.
    const Case cases[] = {
        {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x8A, 0x0160}, {0x8D, 0x008D},
        {0x8E, 0x017D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x93, 0x201C}, {0x96, 0x2013},
        {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE4, 0x00E4}, {0xFC, 0x00FC},
        {0xDF, 0x00DF}, {0x41, 0x0041}, {0x00, 0x0000},
    };
    for (const Case& c : cases) {
        const QString text = decode1252(QByteArray(1, static_cast<char>(c.byte)));
        ASSERT_EQ(text.size(), 1);
        // The cast prints the byte as a number; an unsigned char would be written to the log as a
        // raw character.
        EXPECT_EQ(text[0].unicode(), c.code) << "byte " << int(c.byte);
        EXPECT_EQ(encode1252(QString(QChar(c.code))), QByteArray(1, static_cast<char>(c.byte)));
    }
}

TEST(Cp1252, CharactersTheCodePageLacksBecomeQuestionMarks) {
    // C1 controls other than the five unassigned bytes are not in the code page either.
    const QString text = QStringLiteral("a\u4E2D\u0080\u0100\u20ACb") +
                         QString::fromUcs4(U"\U0001F600") + QStringLiteral("\u00FC");
    EXPECT_EQ(encode1252(text), QByteArray("a???\x80"
                                           "b?\xFC"));
    // fr_FR's thousands separator, the narrow no-break space, as the no-break space.
    EXPECT_EQ(encode1252(QStringLiteral("1\u202F234,56 \u20AC")), QByteArray("1\xA0"
                                                                             "234,56 \x80"));
}

TEST(TextReader, Lines) {
    struct Case {
        const char* name;
        QByteArray data;
        QList<QByteArray> lines; // read in turn; then one more gives empty text at the end
    };
    // Longer than the 255 bytes a line may have. The surplus is dropped up to the line end and
    // does not turn up as a line of its own.
    const QByteArray longLine = QByteArray(300, 'x');
    // A CR ends a line and takes one directly following LF with it, while an LF elsewhere is
    // ordinary text: "a\n\rb" gives "a\n" and "b". Ctrl-Z (0x1A) ends the text even if more bytes
    // follow. Data with NULs is built with an explicit length, as a plain literal would stop at
    // the first one.
    const Case cases[] = {
        {"crlf", QByteArray("eins\r\nzwei\r\n"), {"eins", "zwei"}},
        {"cr alone", QByteArray("eins\rzwei"), {"eins", "zwei"}},
        {"lf alone is ordinary", QByteArray("eins\nzwei\r\ndrei"), {"eins\nzwei", "drei"}},
        {"lf cr is not one end", QByteArray("a\n\rb"), {"a\n", "b"}},
        {"only one lf skipped", QByteArray("a\r\n\nb\r\n"), {"a", "\nb"}},
        {"empty lines", QByteArray("\r\n\r\nx"), {"", "", "x"}},
        {"ctrl-z ends the text",
         QByteArray("a\r\nb\x1A"
                    "c\r\nd\r\n"),
         {"a", "b"}},
        {"ctrl-z at line start", QByteArray("a\r\n\x1Azzz"), {"a"}},
        {"cut at 255", longLine + "\r\nnext", {QByteArray(255, 'x'), "next"}},
        {"exactly 255", QByteArray(255, 'y') + "\r\nnext", {QByteArray(255, 'y'), "next"}},
        {"high bytes kept", QByteArray("\xE4\x80\x81\r\n"), {"\xE4\x80\x81"}},
        {"nuls are text",
         QByteArray("\0\0a\r\n\0\r\n", 8),
         {QByteArray("\0\0a", 3), QByteArray(1, '\0')}},
        {"nuls past 255",
         QByteArray(255, 'n') + QByteArray(5000, '\0') + QByteArray("\r\n\0b", 4),
         {QByteArray(255, 'n'), QByteArray("\0b", 2)}},
    };
    for (const Case& c : cases) {
        // The whole text at once, then pulled in chunks of every small size from a source
        // that skips NULs wherever the reader allows (as the holes of a sparse file are).
        for (qsizetype chunk : {0, 1, 2, 3, 7, 256}) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            qsizetype at = 0;
            const QByteArray data = c.data;
            // The source copies at most max bytes, returns how many it gave, and returns 0 at the
            // end. With skipNul set it may leave out NULs, so the reader must set it only where
            // they do not count, as in the part of a line past 255. In the case "nuls are text" a
            // wrong flag would lose bytes.
            TextReader pulled([&](char* buf, qsizetype max, bool skipNul) {
                while (skipNul && at < data.size() && data[at] == '\0')
                    ++at;
                const qsizetype n = qMin(qMin(max, chunk), data.size() - at);
                std::memcpy(buf, data.constData() + at, size_t(n));
                at += n;
                return n;
            });
            TextReader whole(c.data);
            TextReader& r = chunk == 0 ? whole : pulled;
            for (const QByteArray& want : c.lines) {
                // An empty line is still a line, so the end must not be reported before it has
                // been read.
                EXPECT_FALSE(r.atEof());
                EXPECT_EQ(r.readLine(), want);
            }
            EXPECT_TRUE(r.atEof());
            // Reading at the end gives empty text without failing, and a second attempt does the
            // same.
            EXPECT_EQ(r.readLine(), QByteArray());
            EXPECT_EQ(r.readLine(), QByteArray());
        }
    }
}

// The total's token pulled in small chunks, with NULs skipped where allowed.
TEST(TextReader, NumberPulledInChunks) {
    // The NULs, the blank and the empty line before the digits are all passed over. Of the 70 ones
    // the first 64 form the number; the other six and the "x" go with the rest of the line, so
    // "next" follows.
    const QByteArray data =
        QByteArray("2\r\n\0\0 \r\n\0", 9) + QByteArray(70, '1') + "x\r\nnext\r\n";
    for (qsizetype chunk : {1, 2, 5, 64}) {
        SCOPED_TRACE(chunk);
        qsizetype at = 0;
        TextReader r([&](char* buf, qsizetype max, bool skipNul) {
            while (skipNul && at < data.size() && data[at] == '\0')
                ++at;
            const qsizetype n = qMin(qMin(max, chunk), data.size() - at);
            std::memcpy(buf, data.constData() + at, size_t(n));
            at += n;
            return n;
        });
        EXPECT_EQ(r.readLine(), "2");
        EXPECT_EQ(r.readNumber(),
                  1111111111111111111111111111111111111111111111111111111111111111.0);
        EXPECT_EQ(r.readLine(), "next");
        EXPECT_TRUE(r.atEof());
    }
}

TEST(TextReader, EmptyDataIsAtEof) {
    TextReader r(QByteArray{});
    EXPECT_TRUE(r.atEof());
    EXPECT_EQ(r.readLine(), QByteArray());
    // With nothing left to read the number is 0 and no failure is thrown, unlike text that is
    // present but is no number.
    EXPECT_EQ(r.readNumber(), 0.0);
}

TEST(TextReader, NumberOfLine5) {
    struct Case {
        const char* name;
        QByteArray data; // starting at line 5
        double value;
        QByteArray nextLine; // what the following readLine gives
    };
    // Blanks and line ends before the number are skipped, and the token runs to the next blank,
    // line end or Ctrl-Z. In "4\nfoo" the LF ends the token but not the line, so "foo" is dropped
    // with the rest. After a Ctrl-Z the next line is empty. A value too small for a double,
    // 1e-400, counts as 0.
    const Case cases[] = {
        {"zero", "0\r\nlogbuch.txt\r\n", 0, "logbuch.txt"},
        {"written form", "   0.00\r\nlog\r\n", 0, "log"},
        {"blanks", "  12.5\r\nlog\r\n", 12.5, "log"},
        {"plus and exponent", "+1e3\r\nlog", 1000, "log"},
        {"upper E negative exponent", "1E-2\r\nlog", 0.01, "log"},
        {"exponent with plus", "2.5e+2\r\nlog", 250, "log"},
        {"negative", "-3.25\r\nlog", -3.25, "log"},
        {"tab before", "\t7\r\nlog", 7, "log"},
        {"rest of line skipped", "12.50 DM total\r\nlog", 12.5, "log"},
        {"lf ends the token, rest skipped", "4\nfoo\r\nlog", 4, "log"},
        {"token ends at ctrl-z",
         "5\x1A"
         "junk\r\nlog",
         5, ""},
        {"across empty lines", "\r\n\r\n  8\r\nlog", 8, "log"},
        {"nothing left", "", 0, ""},
        {"only blanks and line ends", "  \r\n \t\r\n", 0, ""},
        {"ctrl-z before the token",
         " \x1A"
         "12\r\n",
         0, ""},
        {"leading zeros", "007.50\r\nlog", 7.5, "log"},
        {"underflow is zero", "1e-400\r\nlog", 0, "log"},
    };
    for (const Case& c : cases) {
        TextReader r(c.data);
        // None of the cases expects -1, so a value that was not assigned shows up.
        double v = -1;
        ASSERT_NO_THROW(v = r.readNumber()) << c.name;
        EXPECT_DOUBLE_EQ(v, c.value) << c.name;
        EXPECT_EQ(r.readLine(), c.nextLine) << c.name;
    }
}

TEST(TextReader, BadNumbersFail) {
    // A number needs digits before the point and, if there is a point, after it; one sign and an
    // exponent with digits are optional. Overflow such as 1e999 is refused, unlike underflow.
    // "12.5DM" fails because no blank ends the token before the letters.
    const char* bad[] = {
        "12,5",  "inf", "nan",    "INF",   "infinity", "0x10",   ".",   "1.",
        ".5",    "+",   "-",      "1e",    "1e+",      "1.5.2",  "--1", "+-1",
        "1e2.5", "DM",  "12.5DM", "1_000", "1e999",    "-1e400",
    };
    for (const char* text : bad) {
        TextReader r(QByteArray(text) + "\r\nnext\r\n");
        // Caught by hand because the message is checked too, which EXPECT_THROW alone would not
        // do. ADD_FAILURE records an accepted text and lets the remaining ones run.
        try {
            r.readNumber();
            ADD_FAILURE() << text << " was accepted";
        } catch (const Failure& f) {
            EXPECT_EQ(f.text(), badNumberText()) << text;
        }
        // The failing line is still consumed.
        EXPECT_EQ(r.readLine(), QByteArray("next")) << text;
        // The token parser is held to the same rules on its own, but reports a bad number by its
        // return value instead of throwing.
        double v = 0;
        EXPECT_FALSE(parseNumberToken(QByteArray(text), &v)) << text;
    }
}

TEST(TextReader, EmptyLine5TakesTheNextLinesToken) {
    // An empty total line does not read as 0: the number is sought further and the logbook
    // name found there is no number.
    TextReader r("2\r\nPulse\r\n\r\nnotepad.exe\r\n\r\nlogbuch.txt\r\nadressen.adr\r\n");
    // The four reads take "2", "Pulse", the empty line and "notepad.exe", which leaves the reader
    // at the empty fifth line. The search for a number then goes on to "logbuch.txt" and fails
    // there, using up that line.
    for (int i = 0; i < 4; ++i)
        r.readLine();
    EXPECT_THROW(r.readNumber(), Failure);
    EXPECT_EQ(r.readLine(), QByteArray("adressen.adr"));
}

TEST(TextReader, TokenCutAt64Characters) {
    // 64 digits are taken whatever follows; the rest of the run goes with the rest of the line.
    const QByteArray digits64(64, '1');
    {
        // "junk" directly after the digits would normally spoil the number, but the token is full
        // after 64 characters and it is not looked at.
        TextReader r(digits64 + "junk\r\nnext");
        double v = 0;
        ASSERT_NO_THROW(v = r.readNumber());
        EXPECT_DOUBLE_EQ(v, 1.1111111111111111e63);
        EXPECT_EQ(r.readLine(), QByteArray("next"));
    }
    {
        // The cut falls after "1.": no digits after the point, so the token fails.
        TextReader r(QByteArray(62, '0') + "1.5\r\nnext");
        EXPECT_THROW(r.readNumber(), Failure);
        EXPECT_EQ(r.readLine(), QByteArray("next"));
    }
    {
        // One zero fewer than above: 61 zeros and "1.5" make exactly 64 characters, so the digit
        // after the point is kept.
        TextReader r(QByteArray(61, '0') + "1.5\r\nnext");
        EXPECT_DOUBLE_EQ(r.readNumber(), 1.5);
    }
}

TEST(TextReader, ParseIsLocaleIndependentAndExact) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"0.1", 0.1},       {"1234.56", 1234.56},
        {"-0.125", -0.125}, {"1e308", 1e308},
        {"00", 0},          {"123456789012345678901234567890", 1.2345678901234568e29},
        {"5E0", 5},         {"0.000001e6", 1},
    };
    for (const Case& c : cases) {
        double v = -1;
        ASSERT_TRUE(parseNumberToken(QByteArray(c.text), &v)) << c.text;
        // Compared exactly, unlike the line tests above: the parser must give the same double as
        // the compiler does for the literal.
        EXPECT_EQ(v, c.value) << c.text;
    }
    double v = 1;
    ASSERT_TRUE(parseNumberToken("-0", &v));
    // Minus zero equals 0.0 in this comparison, so the test accepts either sign. The variable
    // starts at 1 to show that it was written.
    EXPECT_EQ(v, 0.0);
}

// What of an insertion fits: at most the room in code points, cut only between whole
// characters of the text it joins.
TEST(TextFit, InsertionCutBetweenWholeCharacters) {
    // The grin is one code point in two UTF-16 units. The flag is one visible character made of
    // two code points, and so is the e with its combining accent; these are what a cut must not
    // split.
    const QString grin = QStringLiteral("\U0001F600");
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    const QString eAcute = QStringLiteral("e\u0301");
    struct Case {
        QString before;
        QString inserted;
        int room;
        QString fits;
    };
    // Room is counted in code points, but the cut falls between visible characters. Two flags with
    // room for 3 give one flag, as the third code point would be half of the second. "x" and an
    // accented e with room for 2 give just "x".
    const Case cases[] = {
        {"ab", "cdef", 2, "cd"},
        {"ab", "cd", 5, "cd"},
        {"ab", "cd", 0, ""},
        {"", grin + grin, 1, grin},
        {"", flag, 1, ""},
        {grin.repeated(47), flag, 1, ""},
        {"x", flag + flag, 3, flag},
        {"", eAcute + "x", 1, ""},
        {"", "x" + eAcute, 2, "x"},
        // A combining mark that comes in alone belongs to the letter before it.
        {"e", QStringLiteral("\u0301x"), 1, QStringLiteral("\u0301")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.toStdString() + "|" + c.inserted.toStdString());
        EXPECT_EQ(fitInsertion(c.before, c.inserted, c.room), c.fits);
    }
    // One for the grin, one for the letter and two for the flag.
    EXPECT_EQ(codePoints(grin + "a" + flag), 4);
    EXPECT_EQ(codePoints(QString(QChar(0xD800))), 1); // a lone surrogate is one
}
