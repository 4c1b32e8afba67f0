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
    // The re-measuring timer belongs to the list's popup, which the box makes on demand.
    QObject* popup = box->view()->parentWidget();
    const QList<int> before = popup ? timerIds(popup) : QList<int>{};
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(minimumChars);
    if (!popup)
        return;
    // Delivered as if due: the popup stops the timer itself, as when it fires.
    for (int id : timerIds(popup))
        if (!before.contains(id)) {
            QTimerEvent due(id);
            QCoreApplication::sendEvent(popup, &due);
        }
}

} // namespace platform
