// Windows-1252 at the file boundary: every byte survives decode and encode, decoding follows
// the code page's own table, and encoding writes each character the page holds as its byte
// (the narrow no-break space as the no-break space) and every other one as a single '?'.
#include "platform/cp1252.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// 0x80..0x9F as the code page defines them, written out again here rather than taken from
// the converter; 0 marks the five unassigned bytes, which keep their own code.
constexpr char16_t kPage[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char16_t expectedChar(unsigned char b) {
    if (b < 0x80 || b >= 0xA0)
        return b;
    return kPage[b - 0x80] ? kPage[b - 0x80] : b;
}

// The byte of each character, -1 where the page lacks it; built once, read only.
const std::array<int16_t, 65536> kByteOf = [] {
    std::array<int16_t, 65536> t;
    t.fill(-1);
    for (int b = 0; b < 256; ++b)
        t[expectedChar(static_cast<unsigned char>(b))] = static_cast<int16_t>(b);
    t[0x202F] = 0xA0; // the narrow no-break space as the no-break space
    return t;
}();

int expectedByte(char16_t c) {
    return kByteOf[c];
}

[[noreturn]] void fail(const char* what, size_t at) {
    std::fprintf(stderr, "cp1252: %s at %zu\n", what, at);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bytes as a file would hand them over.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = platform::decode1252(bytes);
    if (static_cast<size_t>(text.size()) != size)
        fail("decode changed the length", size);
    for (size_t i = 0; i < size; ++i) {
        if (text[i].unicode() != expectedChar(data[i]))
            fail("decode differs from the code page", i);
    }
    if (platform::encode1252(text) != bytes)
        fail("encode(decode(x)) != x", 0);

    // The same bytes read as UTF-16 text, as a user might type or paste it.
    const size_t units = size / 2;
    QString typed(static_cast<qsizetype>(units), Qt::Uninitialized);
    for (size_t i = 0; i < units; ++i)
        typed[i] = QChar(static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
    const QByteArray enc = platform::encode1252(typed);
    size_t out = 0;
    for (size_t i = 0; i < units; ++i, ++out) {
        if (out >= static_cast<size_t>(enc.size()))
            fail("encode lost characters", i);
        const char16_t c = typed[i].unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < units &&
                          QChar::isLowSurrogate(typed[i + 1].unicode());
        const int want = pair ? '?' : expectedByte(c);
        const unsigned char got = static_cast<unsigned char>(enc[out]);
        if (got != (want < 0 ? '?' : want))
            fail("encode wrote the wrong byte", i);
        if (pair)
            ++i;
    }
    if (out != static_cast<size_t>(enc.size()))
        fail("encode wrote extra bytes", out);
    return 0;
}
