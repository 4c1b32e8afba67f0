#include "platform/cp1252.h"

#include <array>

namespace platform {

namespace {

// 0x80..0x9F; the unassigned bytes keep their own code so that they survive a save.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98..9F
};

// Characters outside Latin-1 that the code page holds, sorted by code for a binary search.
struct Extra {
    char16_t code;
    unsigned char byte;
};

constexpr std::array<Extra, 27> makeExtras() {
    std::array<Extra, 27> out{};
    int n = 0;
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] >= 0x0100)
            out[n++] = {kHigh[i], static_cast<unsigned char>(0x80 + i)};
    }
    // Insertion sort: constexpr-friendly and only 27 entries.
    for (int i = 1; i < n; ++i) {
        Extra e = out[i];
        int j = i - 1;
        while (j >= 0 && out[j].code > e.code) {
            out[j + 1] = out[j];
            --j;
        }
        out[j + 1] = e;
    }
    return out;
}

constexpr auto kExtras = makeExtras();

// The C1 codes that Latin-1 would give 0x80..0x9F: only the five unassigned ones are ours.
constexpr bool isOwnC1(char16_t c) {
    return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

char encodeOne(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF) || isOwnC1(c))
        return static_cast<char>(c);
    // The narrow no-break space (fr_FR's thousands separator) as the no-break space the
    // code page has, so that an amount stays one amount.
    if (c == 0x202F)
        return '\xa0';
    if (c >= 0x100) {
        std::size_t lo = 0, hi = kExtras.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (kExtras[mid].code < c)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < kExtras.size() && kExtras[lo].code == c)
            return static_cast<char>(kExtras[lo].byte);
    }
    return '?';
}

} // namespace

QString decode1252(const QByteArray& bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype i = 0, n = bytes.size(); i < n; ++i) {
        const unsigned char b = src[i];
        dst[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return out;
}

QByteArray encode1252(const QString& text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    char* dst = out.data();
    const QChar* src = text.constData();
    qsizetype w = 0;
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        // A surrogate pair is one character the code page lacks: one '?', not two.
        if (src[i].isHighSurrogate() && i + 1 < n && src[i + 1].isLowSurrogate())
            ++i;
        dst[w++] = encodeOne(src[i].unicode());
    }
    out.truncate(w);
    return out;
}

} // namespace platform
