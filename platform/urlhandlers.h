#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace platform {

// Which desktop application opens links of a scheme ("tel"), as xdg-open would choose it.
class UrlHandlers {
public:
    // The handler's desktop file name; empty when there is none (or the query failed).
    using Done = std::function<void(const QString& desktopFile)>;
    virtual ~UrlHandlers() = default;
    // done runs later on the event loop, never once context is gone.
    virtual void find(const QString& scheme, QObject* context, Done done) = 0;
};

// Asks `xdg-mime query default x-scheme-handler/SCHEME`, without a shell, for at most 5 s.
class XdgUrlHandlers : public UrlHandlers {
public:
    void find(const QString& scheme, QObject* context, Done done) override;
};

} // namespace platform
