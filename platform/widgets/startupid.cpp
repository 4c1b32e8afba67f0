/*
 * Carries the start-up id past the toolkit's own start: one function reads and unsets the
 * variable, the other passes the bytes to the platform plug-in through a function looked up by
 * name.
 */
#include "platform/widgets/startupid.h"

#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>

namespace platform::startupid {

QByteArray takeFromEnvironment() {
    const QByteArray id = qgetenv("DESKTOP_STARTUP_ID");
    // A variable that is set but empty is not null, so it is removed too.
    if (!id.isNull())
        qunsetenv("DESKTOP_STARTUP_ID");
    return id;
}

void handToToolkit(const QByteArray& id) {
    if (id.isEmpty())
        return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native)
        return;
    // The X platform's own way to set the id after it has connected.
    using SetStartupId = void (*)(const char*);
    const auto function =
        native->nativeResourceFunctionForIntegration(QByteArrayLiteral("setstartupid"));
    if (function)
        reinterpret_cast<SetStartupId>(reinterpret_cast<void (*)()>(function))(id.constData());
}

} // namespace platform::startupid
