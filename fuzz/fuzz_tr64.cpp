// SPDX-License-Identifier: GPL-3.0-or-later
// A router's replies as any bytes: the device description gives a control URL that is
// only ever a plain path on the router; an answer is judged a success only with status 200,
// an XML type and the action's response in it, its values named by elements of the body;
// every failure has its words naming the router. Each input is read as the description and
// as the answer under several statuses and content types.
#include "dialing/tr64.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "tr64: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString url = tr64::controlUrl(bytes, tr64::voipService());
    if (!url.isEmpty()) {
        if (!url.startsWith(QLatin1Char('/')) || url.startsWith(QLatin1String("//")))
            fail("a control URL that is no path on the router");
        for (const QChar c : url)
            if (c.unicode() <= 32 || c.unicode() >= 127 || c == QLatin1Char('\\'))
                fail("a control URL with a blank, a control or a backslash");
    }

    const QString action = QStringLiteral("X_AVM-DE_DialNumber");
    const QString host = QStringLiteral("fritz.box");
    for (const int status : {200, 302, 401, 404, 500})
        for (const char* type : {"text/xml", "text/xml; charset=\"utf-8\"", "text/html"}) {
            const tr64::Outcome o = tr64::readAnswer(action, status, type, bytes);
            if (o.ok()) {
                if (status != 200 || !tr64::isXmlType(type) ||
                    !bytes.contains("X_AVM-DE_DialNumberResponse"))
                    fail("a success without status 200, XML and the action's response");
                for (auto it = o.values.cbegin(); it != o.values.cend(); ++it)
                    if (it.key().isEmpty() || !bytes.contains(it.key().toUtf8()))
                        fail("a value no element of the answer names");
                continue;
            }
            if (o.error == tr64::Error::Fault && !bytes.contains("Fault"))
                fail("a fault without a Fault element");
            if (!tr64::errorText(o, host).startsWith(QStringLiteral("Der Router „fritz.box“")))
                fail("a failure whose words do not name the router");
        }
    return 0;
}
