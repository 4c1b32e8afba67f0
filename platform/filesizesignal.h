#pragma once

namespace platform {

// Under a file-size limit (RLIMIT_FSIZE) a write past it ends the process with SIGXFSZ,
// leaving half a record and a save's new file behind. Ignored, the write fails with EFBIG,
// which every file operation reports ("Kapazität des Datenträgers erschöpft") and cleans up
// after. Programs started from here get the default back (see programstart).
void ignoreFileSizeSignal();

} // namespace platform
