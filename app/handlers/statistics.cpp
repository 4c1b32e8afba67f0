// The main window's statistics item: the window's library is loaded at the first opening.
#include "app/tf_gebuhr.h"
#include "logbook/widgets/statisticsplugin.h"
#include "phonebook/phonebook.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/widgets/messageboxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QWidget>

#ifndef DORSVAL_PLUGIN_DIR
#define DORSVAL_PLUGIN_DIR ""
#endif

// The order is the search order: M_StatistikClick takes the first directory whose library loads.
QStringList TF_Gebuhr::defaultStatisticsDirs() {
    // The build directory beside the program, then where the package puts it (lib/dorsval
    // beside bin/).
    const QString here = QCoreApplication::applicationDirPath();
    // A relative DORSVAL_PLUGIN_DIR is resolved against the program's directory, an absolute one
    // is taken as it stands.
    return {here, QDir(here).filePath(QStringLiteral(DORSVAL_PLUGIN_DIR))};
}

// The first successful click loads the library and creates the window; later clicks pass it the
// current logbook path and show it again. A failed try leaves statistics_ null, so the next click
// searches afresh.
void TF_Gebuhr::M_StatistikClick() {
    if (!statistics_) {
        QLibrary* lib = nullptr;
        QString why;
        for (const QString& dir : statisticsDirs) {
            if (dir.isEmpty())
                continue;
            auto* candidate =
                new QLibrary(QDir(dir).filePath(QLatin1String(kStatisticsLibrary)), this);
            if (candidate->load()) {
                lib = candidate;
                break;
            }
            why = candidate->errorString();
            delete candidate;
        }
        // No library found and a library without the entry point both end as a null create.
        auto create = lib ? reinterpret_cast<CreateStatisticsWindow>(lib->resolve(kStatisticsEntry))
                          : nullptr;
        if (!create) {
            sv_.boxes->notice(QStringLiteral("Die Statistik ist nicht installiert.\n") + why);
            return;
        }
        StatisticsHost host;
        host.parent = this;
        host.logbookPath = platform::files::resolve(st_.logbookFile());
        host.regional = sv_.regional;
        host.boxes = sv_.boxes;
        // The lambda copies the clock pointer, not this, so the clock must outlive the window.
        platform::Clock* clock = sv_.clock;
        host.today = [clock] { return clock->now().date(); };
        // Runs when the window asks, so it sees the book as it is then. Pairs go by index and stop
        // at the shorter list: three names and two numbers give two pairs.
        host.phoneBook = [this] {
            QList<QPair<QString, QString>> book;
            const QStringList names = book_->names();
            const QStringList numbers = book_->numbers();
            for (int i = 0; i < std::min(names.size(), numbers.size()); ++i)
                book.append({names.at(i), numbers.at(i)});
            return book;
        };
        // The library stays loaded for the rest of the run: the window's code lives in it.
        statistics_.reset(create(host));
    } else {
        statistics_->logbookChanged(platform::files::resolve(st_.logbookFile()));
    }
    QWidget* w = statistics_->widget();
    w->show();
    w->raise();
    w->activateWindow();
}

// Before the first opening there is nothing to tell: M_StatistikClick resolves the path when it
// creates the window.
void TF_Gebuhr::statisticsLogbookChanged() {
    if (statistics_)
        statistics_->logbookChanged(platform::files::resolve(st_.logbookFile()));
}
