#include "platform/widgets/icons.h"

#include <QCoreApplication>
#include <QHash>

namespace platform {

namespace {

// Lives as a child of the application object, so the cache ends with it.
class IconCache : public QObject {
public:
    using QObject::QObject;
    QHash<QString, QIcon> icons;
};

IconCache* cache() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    auto* c = app->findChild<IconCache*>(QStringLiteral("iconCache"), Qt::FindDirectChildrenOnly);
    if (!c) {
        c = new IconCache(app);
        c->setObjectName(QStringLiteral("iconCache"));
    }
    return c;
}

QIcon makeProgramIcon() {
    QIcon i;
    for (int size : {16, 32, 48, 64, 128, 256})
        i.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/dorsval.png").arg(size),
                  QSize(size, size));
    return i;
}

} // namespace

QIcon icon(const QString& resource) {
    IconCache* c = cache();
    if (!c)
        return QIcon(resource);
    auto it = c->icons.find(resource);
    if (it == c->icons.end())
        it = c->icons.insert(resource, QIcon(resource));
    return *it;
}

QIcon programIcon() {
    const QString key = QStringLiteral("program");
    IconCache* c = cache();
    if (!c)
        return makeProgramIcon();
    auto it = c->icons.find(key);
    if (it == c->icons.end())
        it = c->icons.insert(key, makeProgramIcon());
    return *it;
}

} // namespace platform
