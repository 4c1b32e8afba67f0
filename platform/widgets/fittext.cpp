#include "platform/widgets/fittext.h"

#include <QFontMetrics>
#include <QLabel>

namespace platform {

void setFittingText(QLabel* label, const QString& text, int pixelSize) {
    QFont f = label->font();
    int px = pixelSize;
    for (; px > 8; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(text) <= label->width())
            break;
    }
    f.setPixelSize(px);
    if (label->font() != f)
        label->setFont(f);
    label->setText(text);
}

} // namespace platform
