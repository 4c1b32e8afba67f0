#include "platform/widgets/fittext.h"

#include <QFontMetrics>
#include <QLabel>

namespace platform {

namespace {
// What the label's size was last fitted for; the meter sets the same text on every tick.
const char* const fittedFor = "platform.fittedFor";
} // namespace

void setFittingText(QLabel* label, const QString& text, int pixelSize) {
    const QString key = QString::number(pixelSize) + QLatin1Char('/') +
                        QString::number(label->width()) + QLatin1Char('/') + text;
    if (label->text() == text && label->property(fittedFor).toString() == key)
        return;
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
    label->setProperty(fittedFor, key);
}

} // namespace platform
