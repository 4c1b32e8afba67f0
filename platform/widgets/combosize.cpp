#include "platform/widgets/combosize.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QList>
#include <QTimerEvent>

namespace platform {

namespace {

QList<int> timerIds(QObject* o) {
    QList<int> ids;
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(o->thread()))
        for (const auto& t : d->registeredTimers(o))
            ids.append(t.timerId);
    return ids;
}

} // namespace

void sizeFromLength(QComboBox* box, int minimumChars) {
    // The re-measuring timer belongs to the list's popup, which view() makes if need be.
    QObject* popup = box->view()->parentWidget();
    const QList<int> before = timerIds(popup);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(minimumChars);
    // Delivered as if due: the popup stops the timer itself, as when it fires.
    for (int id : timerIds(popup))
        if (!before.contains(id)) {
            QTimerEvent due(id);
            QCoreApplication::sendEvent(popup, &due);
        }
}

} // namespace platform
