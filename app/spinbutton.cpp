/*
 * Lays two arrow buttons one above the other and passes their clicks on as upClick and downClick.
 * Neither arrow takes the focus, and while one is held, auto-repeat sends its signal again and
 * again.
 */
#include "app/spinbutton.h"
#include "platform/widgets/icons.h"

#include <QIcon>
#include <QToolButton>

SpinButton::SpinButton(QWidget* parent) : QWidget(parent) {
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setObjectName(QStringLiteral("up"));
    down_->setObjectName(QStringLiteral("down"));
    for (QToolButton* b : {up_, down_}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(8, 6));
    }
    up_->setIcon(platform::icon(QStringLiteral(":/glyphs/up.svg")));
    down_->setIcon(platform::icon(QStringLiteral(":/glyphs/down.svg")));
    connect(up_, &QToolButton::clicked, this, &SpinButton::upClick);
    connect(down_, &QToolButton::clicked, this, &SpinButton::downClick);
}

// The lower arrow takes the odd pixel: at height 21 the upper gets 10 and the lower 11.
void SpinButton::resizeEvent(QResizeEvent*) {
    const int h = height() / 2;
    up_->setGeometry(0, 0, width(), h);
    down_->setGeometry(0, h, width(), height() - h);
}
