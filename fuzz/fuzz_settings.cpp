// The settings reader on any bytes, then a save and a load of what it read. Texts come back
// exactly; the total comes back as the two-decimal number written for it.
#include "platform/cp1252.h"
#include "platform/errors.h"
#include "settings/settingsfile.h"

#include <QStringList>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "settings: %s\n", what);
    std::abort();
}

// The ten text lines as they would be written, in file order without the total.
QStringList texts(const settingsfile::Record& s) {
    using settingsfile::text;
    return {text(s.ComPortNo),  text(s.DialMethod),  s.ModemInit,      s.EditorProgram,
            s.LogbookFileName,  s.PhoneBookFileName, text(s.NoticeOn), text(s.RingOn),
            text(s.RestTimeOn), text(s.MemoOn)};
}

void setAll(settingsfile::Record& s, const QString& t) {
    s.ComPortNo.setUnknown(settingsfile::Port::Com1, t);
    s.DialMethod.setUnknown(settingsfile::Method::Tone, t);
    s.ModemInit = s.EditorProgram = s.LogbookFileName = s.PhoneBookFileName = t;
    for (settingsfile::Switch* sw : {&s.NoticeOn, &s.RingOn, &s.RestTimeOn, &s.MemoOn})
        sw->setUnknown(false, t);
}

// Line i (0-based) of the text as the reader must see it, cut to 255.
QString modelLine(std::string_view data, int wanted) {
    std::string_view text = data.substr(0, std::min(data.find('\x1a'), data.size()));
    for (int i = 0; !text.empty(); ++i) {
        const size_t cr = text.find('\r');
        const std::string_view line = text.substr(0, cr);
        if (i == wanted)
            return platform::decode1252(QByteArray(
                line.data(), static_cast<qsizetype>(std::min<size_t>(line.size(), 255))));
        if (cr == std::string_view::npos)
            break;
        text.remove_prefix(cr + 1);
        if (!text.empty() && text[0] == '\n')
            text.remove_prefix(1);
    }
    return {};
}

// Line 5 of a file the program wrote: blanks to a width of 7, "-", digits, ".", two digits;
// or, for a total too wide for that, the shortest exponent form.
std::string numberLine(const QByteArray& saved) {
    qsizetype pos = 0;
    for (int i = 0; i < 4; ++i)
        pos = saved.indexOf("\r\n", pos) + 2;
    const qsizetype end = saved.indexOf("\r\n", pos);
    const std::string line = saved.mid(pos, end - pos).toStdString();
    if (line.size() < 7)
        fail("total narrower than 7");
    size_t i = line.find_first_not_of(' ');
    // Blanks may stand only in a line of exactly 7 characters: "   0.00" passes, " 1234.56" with
    // its 8 does not.
    if (i == std::string::npos || (i > 0 && line.size() != 7))
        fail("total badly padded");
    if (line[i] == '-')
        ++i;
    const size_t dot = line.find('.', i);
    // For "-12.50" i is 1 and dot is 3: the dot is not the first character, three characters are
    // left from it on, and digits alone stand on either side.
    const bool fixedPoint = dot != std::string::npos && dot != i && line.size() - dot == 3 &&
                            line.find_first_not_of("0123456789", i) == dot &&
                            line.find_first_not_of("0123456789", dot + 1) == std::string::npos;
    if (fixedPoint)
        return line;
    // A total whose fixed form is wider than the 64 characters read back: d[.ddd]e±dd.
    const size_t e = line.find('e', i);
    // In "1.5e+70" the mantissa ends at index 3, exactly at the "e"; a dot must follow the first
    // digit, and the sign and at least one exponent digit are required.
    const size_t mantissaEnd = line.find_first_not_of("0123456789.", i);
    const size_t sign = e + 1;
    if (e == std::string::npos || mantissaEnd != e || e == i || line[i] == '.' ||
        sign >= line.size() || (line[sign] != '+' && line[sign] != '-') ||
        line.find_first_not_of("0123456789", sign + 1) != std::string::npos ||
        sign + 1 == line.size() || (dot != std::string::npos && dot < e && dot != i + 1))
        fail("total neither in fixed-point nor in exponent form");
    // Below 1e60 the fixed form has at most 60 digits, a minus, the dot and two decimals, 64
    // characters in all, so the exponent form would not be needed.
    if (std::fabs(std::strtod(line.c_str(), nullptr)) < 1e60)
        fail("exponent form for a total that fits in fixed-point form");
    return line;
}

void checkRoundTrip(const settingsfile::Record& s1) {
    const QByteArray saved = settingsfile::serialize(s1);
    const std::string number = numberLine(saved);
    const double written = std::strtod(number.c_str(), nullptr);
    const double v = s1.TotalDM;
    if (std::fabs(v) < 1e13 && std::fabs(written - v) > 0.005 + std::fabs(v) * 1e-15)
        fail("total not rounded to two decimals");

    settingsfile::Record s2;
    const size_t token = number.size() - number.find_first_not_of(' ');
    try {
        settingsfile::parse(s2, saved);
    } catch (const platform::Failure&) {
        fail("the program's own file does not load");
    }
    if (token > 64)
        fail("a total wider than the 64 characters read back");
    if (texts(s2) != texts(s1))
        fail("a text changed by a save and a load");
    if (s2.TotalDM != written)
        fail("the total read back is not the one written");
    if (std::fabs(v) < 1e13 && settingsfile::serialize(s2) != saved)
        fail("a second save differs");

    settingsfile::Record first;
    settingsfile::parse(first, settingsfile::serialize(s1, true));
    if (first.TotalDM != 0 || texts(first) != texts(s1))
        fail("first-run file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    settingsfile::Record s;
    setAll(s, QStringLiteral("before"));
    s.TotalDM = 7;
    bool failed = false;
    try {
        settingsfile::parse(s, QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(size)));
    } catch (const platform::Failure& f) {
        failed = true;
        if (f.text() != QStringLiteral("Ungültige numerische Eingabe"))
            fail("wrong error text");
    }
    const QStringList read = texts(s);
    for (const QString& t : read) {
        if (t.size() > 255 || t.contains(QChar(u'\r')) || t.contains(QChar(26)))
            fail("a text longer than 255 or holding a line end");
    }
    for (int i = 0; i < 4; ++i) {
        if (read[i] != modelLine(bytes, i))
            fail("one of lines 1 to 4 read wrongly");
    }
    if (failed) {
        // A bad total: what came before stays, the total is 0, the rest keeps its values.
        if (s.TotalDM != 0)
            fail("total not 0 after a bad number");
        for (int i = 4; i < 10; ++i) {
            if (read[i] != QStringLiteral("before"))
                fail("a setting after the bad number changed");
        }
        return 0;
    }
    if (!std::isfinite(s.TotalDM))
        fail("total not finite");
    checkRoundTrip(s);
    return 0;
}
