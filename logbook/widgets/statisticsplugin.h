#pragma once

#include "platform/regional.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class QWidget;
namespace platform {
class MessageBoxes;
}

// The statistics window lives in a library of its own, loaded when it is first opened, so
// that its charts (and the graphics libraries they pull in) cost the program's start
// nothing. This is all the main window knows of it.
struct StatisticsHost {
    QWidget* parent = nullptr;
    QString logbookPath; // as the program's file functions resolved it
    platform::RegionalSettings regional;
    QString currency = QStringLiteral("DM"); // the charges' currency, as the totals name it
    platform::MessageBoxes* boxes = nullptr;
    std::function<QDate()> today;
    // The phone book's (name, number) pairs as they stand.
    std::function<QList<QPair<QString, QString>>()> phoneBook;
};

class StatisticsWindow {
public:
    virtual ~StatisticsWindow() = default;
    virtual QWidget* widget() = 0;
    // The logbook was appended to, accounted or emptied: read what changed.
    virtual void logbookChanged(const QString& logbookPath) = 0;
    // Where an export goes; by default a file dialog. Empty: nothing is saved.
    using SaveChooser =
        std::function<QString(const QString& caption, const QString& filter, const QString& name)>;
    virtual void setSaveChooser(SaveChooser chooser) = 0;
    // True while a worker reads the file.
    virtual bool busy() const = 0;
};

using CreateStatisticsWindow = StatisticsWindow* (*)(const StatisticsHost&);
inline constexpr char kStatisticsEntry[] = "dorsvalCreateStatisticsWindow";
inline constexpr char kStatisticsLibrary[] = "dorsval_statistics";
