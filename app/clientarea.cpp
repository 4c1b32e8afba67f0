#include "app/clientarea.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>

namespace {

const QColor silver(192, 192, 192);
const QColor disabledGrey(128, 128, 128);

// The designed colours, whatever the desktop's palette or theme: the style's own light
// palette with a silver ground, black texts, white edit fields and the classic grey of
// disabled controls. Controls with colours of their own (the value labels, the tariff
// line) set just those roles over it.
QPalette designedPalette() {
    QPalette p = QApplication::style()->standardPalette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = g == QPalette::Disabled;
        p.setColor(g, QPalette::Window, silver);
        p.setColor(g, QPalette::WindowText, off ? disabledGrey : QColor(Qt::black));
        p.setColor(g, QPalette::Text, off ? disabledGrey : QColor(Qt::black));
        p.setColor(g, QPalette::ButtonText, off ? disabledGrey : QColor(Qt::black));
        p.setColor(g, QPalette::Base, Qt::white);
    }
    return p;
}

// Registered for the class unless it already is.
void registerPalette(const QWidget* w) {
    const QPalette p = designedPalette();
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
// area takes the plain one: register it again, which brings the designed colours back.
void ClientArea::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange)
        registerPalette(this);
    QWidget::changeEvent(e);
}
