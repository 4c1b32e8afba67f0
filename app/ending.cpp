#include "app/ending.h"

#include "dialing/widgets/dialer.h"

#include <QObject>
#include <cstdio>
#include <unistd.h>

void hangUpDials(QObject* mainWindow) {
    if (!mainWindow)
        return;
    for (TDialer* dialer : mainWindow->findChildren<TDialer*>())
        dialer->HangUpAndClose();
}

void endAtSignal(QObject* mainWindow) {
    hangUpDials(mainWindow);
    // Leaving the nested loops by unwinding would run the rest of the handlers they sit in
    // (a record written after the memo dialog, a logbook emptied after its notice). The close
    // box writes nothing, so neither does this: the process ends here.
    std::fflush(nullptr);
    ::_exit(0);
}
