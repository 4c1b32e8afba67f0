#pragma once

#include "logbook/statistics/logstats.h"
#include "logbook/statistics/tables.h"
#include "logbook/widgets/statisticsplugin.h"

#include <QDialog>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

class QBarSet;
class QCheckBox;
class QChart;
class QChartView;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;

// The statistics window: figures per month, per party and per accounting period, a chart of
// the charge per month, a filter and the exports. It reads the logbook on a worker thread
// and never writes it.
class TStatistikDlg : public QDialog, public StatisticsWindow {
    Q_OBJECT
public:
    explicit TStatistikDlg(const StatisticsHost& host);
    ~TStatistikDlg() override;

    QWidget* widget() override { return this; }
    void logbookChanged(const QString& logbookPath) override;
    void setSaveChooser(SaveChooser chooser) override { chooser_ = std::move(chooser); }
    bool busy() const override { return worker_.joinable(); }

    QLineEdit* E_Suche;
    QCheckBox* C_Zeitraum;
    QDateEdit* E_Von;
    QDateEdit* E_Bis;
    QTabWidget* T_Ansicht;
    QTableWidget* G_Monat;
    QTableWidget* G_Partei;
    QTableWidget* G_Abrechnung;
    QPushButton* B_Memos;
    QPlainTextEdit* M_Memos;
    QChartView* V_Diagramm;
    QDateEdit* E_DiagVon;
    QDateEdit* E_DiagBis;
    QLabel* L_Balken;
    QPushButton* B_Bild;
    QLabel* L_Status;
    QPlainTextEdit* M_Zeilen; // the numbers of the lines not understood, on request
    QPushButton* B_Zeilen;
    QProgressBar* P_Lesen;
    QPushButton* B_Abbrechen;
    QPushButton* B_Export;
    QPushButton* B_Schliessen;

    // The figures shown, as last read.
    const logstats::Summary& summary() const { return summary_; }
    // A view as a table, its rows in the order shown (3: the chart's months).
    logstats::Table shownTable(int view) const;

    void setVisible(bool visible) override;

private:
    void buildUi();
    void readLogbook();
    void filterChanged();
    void showSummary();
    void fillTable(QTableWidget* grid, const logstats::Table& t);
    void drawChart();
    void exportView();
    void fitToScreen();
    std::pair<int32_t, int32_t> chartMonths() const;
    void exportChart();
    void showMemos();
    void showUnrecognised();
    void cancel();
    // Runs work on the worker thread, then done on this one.
    void run(std::function<void()> work, std::function<void()> done);
    void finished();
    bool save(const QString& caption, const QString& filter, const QString& name,
              const std::function<QByteArray(const QString& file)>& bytes);
    logstats::PhoneBook phoneBook() const;
    logstats::Filter currentFilter() const;

    StatisticsHost host_;
    SaveChooser chooser_;
    // What the worker thread uses. It outlives the window when a worker does not end.
    struct Job {
        std::unique_ptr<logstats::LogbookReader> reader;
        logstats::LogbookReader::Progress progress;
        std::mutex mutex;
        std::condition_variable ended;
        bool running = false;
        TStatistikDlg* window = nullptr; // to tell when done; null once the window is gone
    };
    std::shared_ptr<Job> job_;
    logstats::Summary summary_;
    std::thread worker_;
    std::function<void()> done_;
    bool filled_ = false;      // the tables have been filled once
    bool placed_ = false;      // fitted to the screen at the first showing
    bool again_ = false;       // read again once the running job ends
    bool filterDirty_ = false; // the filter changed: read everything with it
    QTimer* poll_;
    QTimer* debounce_;
    QBarSet* bars_ = nullptr;
    QList<int32_t> barMonths_;
    logstats::Table tables_[3];
    static constexpr size_t kShownLines = 100000; // line numbers "Welche?" lists at most
};
