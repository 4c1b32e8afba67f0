#pragma once

#include <QString>

class QLabel;

namespace platform {

// Shows text in a fixed-size label; a text wider than the label is drawn in a smaller size
// of the label's font rather than cut (a total of five digits before the comma).
void setFittingText(QLabel* label, const QString& text, int pixelSize);

} // namespace platform
