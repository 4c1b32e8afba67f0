#include "platform/widgets/boundary.h"

#include "platform/errors.h"
#include "platform/widgets/messageboxes.h"

#include <cerrno>
#include <exception>
#include <new>

namespace platform {

void showCaught(MessageBoxes& boxes) {
    QString text;
    try {
        throw;
    } catch (const Failure& failure) {
        text = failure.text();
    } catch (const std::bad_alloc&) {
        // Out of memory, as the system's I/O error for it reads.
        text = ioErrorText(ENOMEM);
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("Unbekannter Fehler");
    }
    boxes.standardError(text);
}

} // namespace platform
