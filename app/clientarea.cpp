#include "app/clientarea.h"

#include <QApplication>
#include <QEvent>

namespace {

const QColor silver(192, 192, 192);

// The application's palette with the silver window colour, registered for the class unless
// it already is, so that every other colour follows the desktop's.
void registerPalette(const QWidget* w) {
    QPalette p = QApplication::palette();
    p.setColor(QPalette::Window, silver);
    if (QApplication::palette(w) != p)
        QApplication::setPalette(p, w->metaObject()->className());
}

} // namespace

// Built without a parent and put in place afterwards: the palette is looked up by class
// name when the widget joins its parent, and only from here on is it a ClientArea.
ClientArea::ClientArea(QWidget* parent) : QWidget(nullptr) {
    registerPalette(this);
    setParent(parent);
    setAutoFillBackground(true);
}

// A new application palette (the desktop's changed) drops every class palette, and the
// area takes the plain one: register it again, which brings the silver back.
void ClientArea::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange)
        registerPalette(this);
    QWidget::changeEvent(e);
}
