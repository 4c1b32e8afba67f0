#include "app/clientarea.h"

#include <QApplication>

namespace {

const QColor silver(192, 192, 192);

} // namespace

// Built without a parent and put in place afterwards: the palette is looked up by class
// name when the widget joins its parent, and only from here on is it a ClientArea.
ClientArea::ClientArea(QWidget* parent) : QWidget(nullptr) {
    if (QApplication::palette(this).color(QPalette::Window) != silver) {
        QPalette p = QApplication::palette();
        p.setColor(QPalette::Window, silver);
        QApplication::setPalette(p, metaObject()->className());
    }
    setParent(parent);
    setAutoFillBackground(true);
}
