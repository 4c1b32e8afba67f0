#pragma once

class QComboBox;

namespace platform {

// Sizes the box from minimumChars characters (and its icon) instead of from its items, so
// that no size hint walks a long list. Changing the policy makes Qt re-measure the box from
// a 20 ms timer, which under this policy changes nothing; that timer is taken at once, so
// that it does not wake the program again after its window has been drawn.
void sizeFromLength(QComboBox* box, int minimumChars);

} // namespace platform
