#pragma once

#include "platform/widgets/services.h"

#include <memory>

class TF_Gebuhr;

// Program start: sets the title, creates the main window (which runs its start-up), shows
// it and creates the dialogs hidden. Null when the start-up asked to end the program.
std::unique_ptr<TF_Gebuhr> startProgram(const platform::Services& services);
