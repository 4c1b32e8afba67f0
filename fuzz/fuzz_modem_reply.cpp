// The modem reply classifier against a second, plain implementation. The read is handed over
// without a copy, so AddressSanitizer catches any access past its end.
#include "dialing/modem.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

char upperAscii(unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
}

// Whether word (upper case) occurs in data, folding only a to z.
bool containsFolded(const uint8_t* data, size_t size, const char* word, size_t len) {
    for (size_t start = 0; start + len <= size; ++start) {
        size_t k = 0;
        while (k < len && upperAscii(data[start + k]) == word[k])
            ++k;
        if (k == len)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray read =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const dialing::Reply got = dialing::classifyReply(read);
    dialing::Reply want = dialing::Reply::None;
    if (containsFolded(data, size, "DIALTONE", 8))
        want = dialing::Reply::NoDialtone;
    else if (containsFolded(data, size, "BUSY", 4))
        want = dialing::Reply::Busy;
    if (got != want) {
        std::fprintf(stderr, "classifyReply: got %d, expected %d\n", int(got), int(want));
        std::abort();
    }
    const QString text = dialing::replyText(got);
    const QString wantText = want == dialing::Reply::NoDialtone ? QStringLiteral("No Dialtone")
                             : want == dialing::Reply::Busy     ? QStringLiteral("Line is busy")
                                                                : QString();
    if (text != wantText)
        std::abort();
    return 0;
}
