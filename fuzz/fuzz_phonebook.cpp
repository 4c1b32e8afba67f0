// The phone-book file: parse against a line model written here, then serialize and parse
// again. The entries always survive the round trip; the bytes survive exactly when the input
// is already in the form the program writes (see canonical()).
#include "phonebook/phonebookfile.h"
#include "platform/cp1252.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "phonebook: %s\n", what);
    std::abort();
}

// The file's lines as the reader must see them: text ends at Ctrl-Z, a line at CR (one LF
// after it belongs to the line end), text after the last line end is a line too.
std::vector<std::string_view> lines(std::string_view data) {
    std::string_view text = data.substr(0, std::min(data.find('\x1a'), data.size()));
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const size_t cr = text.find('\r');
        out.push_back(text.substr(0, cr));
        if (cr == std::string_view::npos)
            break;
        text.remove_prefix(cr + 1);
        if (!text.empty() && text[0] == '\n')
            text.remove_prefix(1);
    }
    return out;
}

// The program's own form: no Ctrl-Z, every line (at most 255 bytes) ended by CR LF, three
// lines an entry. Only such a file can come back byte for byte, and each one must.
bool canonical(std::string_view data) {
    if (data.find('\x1a') != std::string_view::npos)
        return false;
    size_t count = 0;
    while (!data.empty()) {
        const size_t cr = data.find('\r');
        if (cr == std::string_view::npos || cr > 255 || cr + 1 >= data.size() ||
            data[cr + 1] != '\n')
            return false;
        data.remove_prefix(cr + 2);
        ++count;
    }
    return count % 3 == 0;
}

QString decoded(std::string_view line) {
    return platform::decode1252(
        QByteArray(line.data(), static_cast<qsizetype>(std::min<size_t>(line.size(), 255))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QByteArray input = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(size));
    const phonebookfile::Entries e = phonebookfile::parse(input);

    const std::vector<std::string_view> model = lines(bytes);
    const size_t n = (model.size() + 2) / 3;
    if (static_cast<size_t>(e.names.size()) != n || e.numbers.size() != e.names.size() ||
        e.regions.size() != e.names.size())
        fail("entry count");
    for (size_t k = 0; k < n; ++k) {
        const QStringList* parts[3] = {&e.names, &e.numbers, &e.regions};
        for (size_t p = 0; p < 3; ++p) {
            const size_t l = 3 * k + p;
            const QString want = l < model.size() ? decoded(model[l]) : QString();
            if ((*parts[p])[k] != want)
                fail("entry differs from the file's lines");
        }
    }

    const QByteArray saved = phonebookfile::serialize(e.names, e.numbers, e.regions);
    const phonebookfile::Entries again = phonebookfile::parse(saved);
    if (again.names != e.names || again.numbers != e.numbers || again.regions != e.regions)
        fail("entries changed by a save and a load");
    if ((saved == input) != canonical(bytes))
        fail(saved == input ? "non-canonical input came back as it was"
                            : "canonical input changed by a save");
    if (phonebookfile::serialize(again.names, again.numbers, again.regions) != saved)
        fail("a second save differs");
    return 0;
}
