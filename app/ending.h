#pragma once

class QObject;

// Ends the program at a signal the way the window's close box does: nothing is saved, the
// exit code is 0. Whatever nested loop runs (a dial, the memo dialog, a notice) is left
// where it is, so none of its handler's later steps run; a dial in progress first hangs up
// the modem and gives the port back (line settings restored, exclusive use and lock
// released). mainWindow may be null (a signal during the start-up).
[[noreturn]] void endAtSignal(QObject* mainWindow);

// A dial in progress hangs up and gives the port back, as at a signal; nothing else.
// mainWindow may be null.
void hangUpDials(QObject* mainWindow);
