#include "platform/widgets/icons.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <memory>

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

// The sizes a window and tray icon are drawn at. The window hands every size to the X
// server, so the 128 and 256 pixel pictures (three quarters of the pixels) would be decoded
// and sent at every start for nothing: launchers and docks take the installed theme icons.
// The format is named because a reader left to guess it loads every image plug-in first.
QIcon makeProgramIcon() {
    QIcon i;
    for (int size : {16, 32, 48, 64}) {
        QImageReader reader(QStringLiteral(":/icons/hicolor/%1x%1/apps/dorsval.png").arg(size),
                            "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            i.addPixmap(QPixmap::fromImage(image));
    }
    return i;
}

// Draws an SVG picture at the size asked for, keeping its proportions, and keeps what it
// drew. QIcon(fileName) would go through the icon engine plug-in, which asks every image
// plug-in whether it can read the file: seven shared libraries loaded at every start for
// the eight small pictures of the window.
class SvgPictureEngine : public QIconEngine {
public:
    explicit SvgPictureEngine(QString fileName) : fileName_(std::move(fileName)) {}

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        QSize s = defaultSize();
        if (s.isEmpty())
            return QSize();
        s.scale(size, Qt::KeepAspectRatio);
        return s;
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QSize s = actualSize(size, mode, state);
        if (s.isEmpty())
            return QPixmap();
        const quint64 key = (quint64(s.width()) << 32) | (quint64(s.height()) << 8) | mode;
        if (auto it = drawn_.constFind(key); it != drawn_.constEnd())
            return *it;
        QPixmap pm;
        if (mode == QIcon::Normal || mode == QIcon::Active) {
            QImage image(s, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer().render(&painter, QRectF(QPointF(0, 0), QSizeF(s)));
            painter.end();
            pm = QPixmap::fromImage(image);
        } else {
            // Disabled and selected look as the style makes them from the normal picture.
            const QPixmap normal = pixmap(size, QIcon::Normal, state);
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            pm = QApplication::style()
                     ? QApplication::style()->generatedIconPixmap(mode, normal, &option)
                     : normal;
        }
        drawn_.insert(key, pm);
        return pm;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * ratio, mode, state);
        pm.setDevicePixelRatio(ratio);
        const QSizeF shown = QSizeF(pm.size()) / ratio;
        const QPointF at(rect.x() + (rect.width() - shown.width()) / 2,
                         rect.y() + (rect.height() - shown.height()) / 2);
        painter->drawPixmap(at, pm);
    }

    QIconEngine* clone() const override { return new SvgPictureEngine(fileName_); }
    QString key() const override { return QStringLiteral("dorsval-svg"); }
    bool isNull() override { return defaultSize().isEmpty(); }

private:
    QSvgRenderer& renderer() {
        if (!renderer_)
            renderer_ = std::make_unique<QSvgRenderer>(fileName_);
        return *renderer_;
    }
    QSize defaultSize() { return renderer().isValid() ? renderer().defaultSize() : QSize(); }

    QString fileName_;
    std::unique_ptr<QSvgRenderer> renderer_;
    QHash<quint64, QPixmap> drawn_;
};

QIcon makeIcon(const QString& resource) {
    if (resource.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        return QIcon(new SvgPictureEngine(resource));
    return QIcon(resource);
}

} // namespace

QIcon icon(const QString& resource) {
    IconCache* c = cache();
    if (!c)
        return makeIcon(resource);
    auto it = c->icons.find(resource);
    if (it == c->icons.end())
        it = c->icons.insert(resource, makeIcon(resource));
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
