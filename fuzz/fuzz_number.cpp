// The settings file's number token, against a grammar check and a reader model written here
// apart from the real ones: [+-]digits[.digits][(E|e)[+-]digits], nothing else; a value too
// large for a double fails, one too small gives 0 or its subnormal value.
#include "platform/errors.h"
#include "platform/textreader.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what, std::string_view token) {
    std::fprintf(stderr, "number: %s for \"%.*s\"\n", what, int(token.size()), token.data());
    std::abort();
}

// An empty string counts as invalid, which is how "1.", ".5" and "1e" get refused without a check
// of their own.
bool allDigits(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool grammarValid(std::string_view t) {
    if (!t.empty() && (t[0] == '+' || t[0] == '-'))
        t.remove_prefix(1);
    std::string_view mant = t;
    // The split is at the first e or E; a second one stays in the exponent part and fails the
    // digit check there. For "-1.5e+3" the mantissa is "1.5" and the exponent "3".
    const size_t e = t.find_first_of("eE");
    if (e != std::string_view::npos) {
        mant = t.substr(0, e);
        std::string_view exp = t.substr(e + 1);
        if (!exp.empty() && (exp[0] == '+' || exp[0] == '-'))
            exp.remove_prefix(1);
        if (!allDigits(exp))
            return false;
    }
    const size_t dot = mant.find('.');
    if (dot == std::string_view::npos)
        return allDigits(mant);
    return allDigits(mant.substr(0, dot)) && allDigits(mant.substr(dot + 1));
}

enum class Outcome { Rejected, Value, Underflow };

// What the token must give: rejected, exactly *value, or (underflow) 0 or *value.
Outcome expected(std::string_view token, double* value) {
    // The grammar has to be checked first, since strtod also takes leading blanks, hexadecimal and
    // "inf", and silently stops at trailing garbage.
    if (!grammarValid(token))
        return Outcome::Rejected;
    const std::string z(token); // strtod needs the terminator; the process stays in "C"
    // strtod does not clear errno on success, so an old ERANGE would make a good value look out of
    // range.
    errno = 0;
    *value = std::strtod(z.c_str(), nullptr);
    // ERANGE is set at both ends of the range: "1e999" gives infinity and is rejected, "1e-999"
    // gives 0 and counts as underflow.
    if (errno == ERANGE)
        return std::isinf(*value) ? Outcome::Rejected : Outcome::Underflow;
    return Outcome::Value;
}

void checkValue(Outcome want, double expectedValue, double got, std::string_view token) {
    if (!std::isfinite(got))
        fail("value not finite", token);
    if (want == Outcome::Underflow) {
        if (got != 0 && std::memcmp(&got, &expectedValue, sizeof got) != 0)
            fail("underflow neither 0 nor the subnormal", token);
        if (std::fabs(got) >= DBL_MIN)
            fail("underflow gave a normal number", token);
        return;
    }
    // Comparing the bytes rather than the values tells -0 from 0, so "-0" must come back with its
    // sign.
    if (std::memcmp(&got, &expectedValue, sizeof got) != 0)
        fail("value differs from the correctly rounded one", token);
}

void checkToken(std::string_view token) {
    double want = 0;
    const Outcome o = expected(token, &want);
    // A marker value: after a rejection it must still be there, which shows that the parser left
    // its output alone.
    double got = 12345;
    const bool ok = platform::parseNumberToken(
        QByteArray(token.data(), static_cast<qsizetype>(token.size())), &got);
    if (ok != (o != Outcome::Rejected))
        fail(ok ? "accepted" : "rejected", token);
    if (!ok) {
        if (got != 12345)
            fail("value changed on rejection", token);
        return;
    }
    checkValue(o, want, got, token);
}

// The reader's line end model: up to CR, then the CR and one LF after it.
size_t skipLine(std::string_view text, size_t pos, std::string_view* line) {
    size_t end = text.find('\r', pos);
    if (end == std::string_view::npos)
        end = text.size();
    // Just the returned line is cut to 255 bytes; the position moves past the whole line, however
    // long.
    if (line)
        *line = text.substr(pos, std::min<size_t>(end - pos, 255));
    pos = end;
    if (pos < text.size()) {
        ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return pos;
}

void checkReader(std::string_view data) {
    std::string_view text = data.substr(0, std::min(data.find('\x1a'), data.size()));
    size_t pos = 0;
    // Everything up to 32 is skipped, CR and LF too, so the number may stand some lines further
    // down. The cast keeps bytes from 128 up from counting as negative.
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) <= 32)
        ++pos;
    const size_t start = pos;
    // A longer run is cut after 64 characters, and the rest is dropped with its line.
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) > 32 && pos - start < 64)
        ++pos;
    const std::string_view token = text.substr(start, pos - start);
    double want = 0;
    // No token means that the text ended during the blanks; the reader then gives 0 without an
    // error.
    Outcome o = token.empty() ? Outcome::Value : expected(token, &want);
    if (start < text.size())
        pos = skipLine(text, pos, nullptr);
    std::string_view nextLine;
    skipLine(text, pos, &nextLine);

    platform::TextReader reader(QByteArray(data.data(), static_cast<qsizetype>(data.size())));
    double got = 0;
    bool threw = false;
    try {
        got = reader.readNumber();
    } catch (const platform::Failure& f) {
        threw = true;
        if (f.text() != QStringLiteral("Ungültige numerische Eingabe"))
            fail("wrong error text", token);
    }
    if (threw != (o == Outcome::Rejected))
        fail(threw ? "reader threw" : "reader accepted", token);
    if (!threw)
        checkValue(o, want, got, token);
    // The next line is compared after a rejection as well: a bad number must still use up its
    // line.
    const QByteArray line = reader.readLine();
    if (std::string_view(line.constData(), line.size()) != nextLine)
        fail("reader left the wrong position", token);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkToken(bytes);
    checkReader(bytes);
    return 0;
}
