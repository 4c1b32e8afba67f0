/*
 * A window that shows the logbook's sums as three tables and a bar chart, filters them by text and
 * dates, and exports them. Reading the logbook happens on a worker thread, one job at a time:
 * run() starts the work, the worker posts finished() to the window's thread, and that joins the
 * worker and calls the job's second half, which shows the result. A read asked for in the meantime
 * is noted in again_ and started from finished(). The worker and the window share the Job, which
 * outlives the window if need be, so the work must not touch widgets or members. summary_ and
 * tables_ belong to the window's thread.
 */
#include "logbook/statistics/widgets/statisticsdlg.h"

#include "logbook/statistics/xlsx.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/widgets/messageboxes.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {

using logstats::Cell;

// Sorts by the cell's value, not by its text.
class ValueItem : public QTableWidgetItem {
public:
    ValueItem(const Cell& c, const QString& text) : QTableWidgetItem(text), cell_(c) {
        // Numbers, amounts, durations and dates are right-aligned, so that their digits line up;
        // text and empty cells keep the default.
        if (c.kind != Cell::Text && c.kind != Cell::Empty)
            setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
    // Called by the grid when it sorts a column. By value, 9 comes before 10, and a Count cell
    // shown as "offen" is placed by its hidden number.
    bool operator<(const QTableWidgetItem& other) const override {
        const auto* o = dynamic_cast<const ValueItem*>(&other);
        if (!o)
            return QTableWidgetItem::operator<(other);
        if (cell_.kind == Cell::Text || o->cell_.kind == Cell::Text)
            return text().localeAwareCompare(o->text()) < 0;
        // An empty cell is less than any filled one and equal to another empty one; the sort needs
        // such a consistent order.
        if (cell_.kind == Cell::Empty || o->cell_.kind == Cell::Empty)
            return cell_.kind == Cell::Empty && o->cell_.kind != Cell::Empty;
        return cell_.value < o->cell_.value;
    }

private:
    // A copy, so the item does not depend on the Table it was made from, which is replaced with
    // each new summary.
    Cell cell_;
};

QString lines(int64_t n) {
    return n == 1 ? QStringLiteral("1 Zeile") : QStringLiteral("%1 Zeilen").arg(n);
}

int32_t toDay(const QDate& d) {
    return logstats::dayNumber(d.year(), d.month(), d.day());
}

} // namespace

TStatistikDlg::TStatistikDlg(const StatisticsHost& host)
    : QDialog(host.parent, Qt::Window), host_(host), job_(std::make_shared<Job>()) {
    // Without a today function the year passed is 0, which the parser takes as the system clock's
    // year when it places two-digit years.
    job_->reader = std::make_unique<logstats::LogbookReader>(host.regional,
                                                             host.today ? host.today().year() : 0);
    // The worker posts finished() to this pointer. Once the thread runs, it is read and cleared
    // under the job's mutex.
    job_->window = this;
    setObjectName(QStringLiteral("StatistikDlg"));
    setWindowTitle(QStringLiteral("Statistik"));
    setModal(false);
    buildUi();
    // save() asks for its file name through this member, not through the dialog directly, so
    // another function can take its place.
    chooser_ = [this](const QString& caption, const QString& filter, const QString& name) {
        QString chosen;
        QString file = QFileDialog::getSaveFileName(this, caption, name, filter, &chosen);
        // A name typed without its ending gets the one of the type chosen.
        const QString suffix =
            chosen.section(QStringLiteral("(*"), 1).section(QLatin1Char(')'), 0, 0);
        // The ending is cut from the chosen type: "CSV-Dateien (*.csv)" gives ".csv", dot
        // included. A name that already has some ending is left as it is.
        if (!file.isEmpty() && !suffix.isEmpty() && QFileInfo(file).suffix().isEmpty())
            file += suffix;
        return file;
    };
    // Last, because reading takes its filter from the widgets that buildUi() made.
    readLogbook();
}

TStatistikDlg::~TStatistikDlg() {
    // The program ends whatever the worker is doing: it is told to stop and given half a
    // second; one that does not stop by then (a file system that does not answer) is left
    // with its own data, and nothing of this window.
    job_->progress.cancel = true;
    // The worker looks at window and posts to it under this same mutex, so once window is cleared
    // here it can no longer post to an object being destroyed.
    std::unique_lock lock(job_->mutex);
    job_->window = nullptr;
    // The wait gives up the mutex meanwhile, which the worker needs to report its end. With no job
    // running the condition holds at once and nothing is waited for.
    const bool ended = job_->ended.wait_for(lock, std::chrono::milliseconds(500),
                                            [this] { return !job_->running; });
    lock.unlock();
    // A std::thread that is still joinable when destroyed ends the program, so it is joined or
    // detached here. Joining is quick once running is false, since that is set after the work. A
    // detached worker keeps the Job alive through its own shared pointer, and with it the reader,
    // the progress and the mutex.
    if (worker_.joinable()) {
        if (ended)
            worker_.join();
        else
            worker_.detach();
    }
}

void TStatistikDlg::setVisible(bool visible) {
    // Placed on the first showing alone; after hiding and showing again the window stays where the
    // user put it.
    if (visible && !placed_) {
        placed_ = true;
        fitToScreen();
    }
    QDialog::setVisible(visible);
}

void TStatistikDlg::fitToScreen() {
    // Within the screen's free area, frame included (the main window's frame stands for this
    // one's, which is not known before it shows); at its size where that fits.
    QWidget* over = parentWidget();
    QScreen* screen = over ? over->screen() : this->screen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    // The difference between frameGeometry() and geometry() is what the title bar and borders add.
    // A hidden main window has no dependable frame, so it counts as none.
    const QSize frame = over && over->isVisible()
                            ? over->frameGeometry().size() - over->geometry().size()
                            : QSize(0, 0);
    const QSize room = free.size() - frame;
    // Cut down to the room first, then raised to the layout's minimum, which is itself limited to
    // the room so that a small screen still wins.
    const QSize fitted = size().boundedTo(room).expandedTo(minimumSizeHint().boundedTo(room));
    resize(fitted);
    // Centred over the main window, then moved inside the free area.
    QRect r(QPoint(0, 0), fitted + frame);
    r.moveCenter(over ? over->frameGeometry().center() : free.center());
    // QRect::right() is left + width - 1, hence the + 1: with a free area from 0 to 1919 and a
    // width of 800, the largest left edge is 1120. The outer max makes the left and top edges win
    // if the two limits conflict.
    r.moveLeft(std::max(free.left(), std::min(r.left(), free.right() - r.width() + 1)));
    r.moveTop(std::max(free.top(), std::min(r.top(), free.bottom() - r.height() + 1)));
    move(r.topLeft());
}

void TStatistikDlg::buildUi() {
    // The widgets get their starting values first and the signals are connected near the end, so
    // that setting up does not start a read or draw a chart.
    auto* top = new QVBoxLayout(this);

    auto* filterRow = new QHBoxLayout;
    auto* suche = new QLabel(QStringLiteral("&Suche:"), this);
    E_Suche = new QLineEdit(this);
    E_Suche->setObjectName(QStringLiteral("E_Suche"));
    E_Suche->setPlaceholderText(QStringLiteral("Name, Nummer oder Memo"));
    E_Suche->setClearButtonEnabled(true);
    suche->setBuddy(E_Suche);
    C_Zeitraum = new QCheckBox(QStringLiteral("&Zeitraum von"), this);
    C_Zeitraum->setObjectName(QStringLiteral("C_Zeitraum"));
    // The host's date, where it gives one, so the preset range and the parser's year come from the
    // same day.
    const QDate today = host_.today ? host_.today() : QDate::currentDate();
    E_Von = new QDateEdit(QDate(today.year(), 1, 1), this);
    E_Von->setObjectName(QStringLiteral("E_Von"));
    E_Bis = new QDateEdit(today, this);
    E_Bis->setObjectName(QStringLiteral("E_Bis"));
    // Disabled until the box is ticked; currentFilter() ignores both dates as long as it is not.
    for (QDateEdit* e : {E_Von, E_Bis}) {
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
        e->setEnabled(false);
    }
    auto* bis = new QLabel(QStringLiteral("b&is"), this);
    bis->setBuddy(E_Bis);
    filterRow->addWidget(suche);
    filterRow->addWidget(E_Suche, 1);
    filterRow->addSpacing(12);
    filterRow->addWidget(C_Zeitraum);
    filterRow->addWidget(E_Von);
    filterRow->addWidget(bis);
    filterRow->addWidget(E_Bis);
    top->addLayout(filterRow);

    T_Ansicht = new QTabWidget(this);
    T_Ansicht->setObjectName(QStringLiteral("T_Ansicht"));
    // The three grids behave alike: read-only, one whole row selected at a time, sorted by a click
    // on a header. Their rows therefore do not stay in the order of the Table behind them;
    // fillTable() records where each came from.
    auto grid = [this](const char* name) {
        auto* g = new QTableWidget(this);
        g->setObjectName(QLatin1String(name));
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->setSortingEnabled(true);
        g->verticalHeader()->setVisible(false);
        g->horizontalHeader()->setStretchLastSection(false);
        g->setAlternatingRowColors(true);
        return g;
    };
    G_Monat = grid("G_Monat");
    G_Abrechnung = grid("G_Abrechnung");
    G_Partei = grid("G_Partei");

    auto* partyPage = new QWidget(this);
    auto* partyLayout = new QVBoxLayout(partyPage);
    partyLayout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Vertical, partyPage);
    split->addWidget(G_Partei);
    M_Memos = new QPlainTextEdit(partyPage);
    M_Memos->setObjectName(QStringLiteral("M_Memos"));
    M_Memos->setReadOnly(true);
    M_Memos->setPlaceholderText(
        QStringLiteral("Eine Partei wählen und \"Memos zeigen\" drücken (oder doppelt klicken)."));
    split->addWidget(M_Memos);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    partyLayout->addWidget(split, 1);
    B_Memos = new QPushButton(QStringLiteral("Mem&os zeigen"), partyPage);
    B_Memos->setObjectName(QStringLiteral("B_Memos"));
    auto* memoRow = new QHBoxLayout;
    memoRow->addWidget(B_Memos);
    memoRow->addStretch(1);
    partyLayout->addLayout(memoRow);

    auto* chartPage = new QWidget(this);
    auto* chartLayout = new QVBoxLayout(chartPage);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    auto* chartRow = new QHBoxLayout;
    auto* von = new QLabel(QStringLiteral("Monate &von"), chartPage);
    // Eleven months back plus the current one makes twelve bars. The day is not shown and does not
    // count, as chartMonths() uses year and month.
    E_DiagVon = new QDateEdit(today.addMonths(-11), chartPage);
    E_DiagVon->setObjectName(QStringLiteral("E_DiagVon"));
    von->setBuddy(E_DiagVon);
    auto* diagBis = new QLabel(QStringLiteral("bis"), chartPage);
    E_DiagBis = new QDateEdit(today, chartPage);
    E_DiagBis->setObjectName(QStringLiteral("E_DiagBis"));
    diagBis->setBuddy(E_DiagBis);
    for (QDateEdit* e : {E_DiagVon, E_DiagBis})
        e->setDisplayFormat(QStringLiteral("MM.yyyy"));
    B_Bild = new QPushButton(QStringLiteral("Als Bild speic&hern…"), chartPage);
    B_Bild->setObjectName(QStringLiteral("B_Bild"));
    chartRow->addWidget(von);
    chartRow->addWidget(E_DiagVon);
    chartRow->addWidget(diagBis);
    chartRow->addWidget(E_DiagBis);
    chartRow->addStretch(1);
    chartRow->addWidget(B_Bild);
    chartLayout->addLayout(chartRow);
    V_Diagramm = new QChartView(chartPage);
    V_Diagramm->setObjectName(QStringLiteral("V_Diagramm"));
    V_Diagramm->setRenderHint(QPainter::Antialiasing);
    V_Diagramm->setMinimumHeight(240);
    chartLayout->addWidget(V_Diagramm, 1);
    L_Balken =
        new QLabel(QStringLiteral("Zeigen Sie auf einen Balken für seine Zahlen."), chartPage);
    L_Balken->setObjectName(QStringLiteral("L_Balken"));
    L_Balken->setTextFormat(Qt::PlainText);
    chartLayout->addWidget(L_Balken);

    // The tab order is relied on elsewhere: shownTable() and exportView() take the tab index as
    // the index into tables_, with 3 for the chart.
    T_Ansicht->addTab(G_Monat, QStringLiteral("pro &Monat"));
    T_Ansicht->addTab(partyPage, QStringLiteral("pro &Partei"));
    T_Ansicht->addTab(G_Abrechnung, QStringLiteral("pro A&brechnung"));
    T_Ansicht->addTab(chartPage, QStringLiteral("&Diagramm"));
    top->addWidget(T_Ansicht, 1);

    auto* statusRow = new QHBoxLayout;
    L_Status = new QLabel(this);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    L_Status->setTextFormat(Qt::PlainText);
    B_Zeilen = new QPushButton(QStringLiteral("&Welche?"), this);
    B_Zeilen->setObjectName(QStringLiteral("B_Zeilen"));
    B_Zeilen->setVisible(false);
    P_Lesen = new QProgressBar(this);
    P_Lesen->setObjectName(QStringLiteral("P_Lesen"));
    // In thousandths; the poll timer scales the bytes done to this range.
    P_Lesen->setRange(0, 1000);
    P_Lesen->setVisible(false);
    B_Abbrechen = new QPushButton(QStringLiteral("Abbre&chen"), this);
    B_Abbrechen->setObjectName(QStringLiteral("B_Abbrechen"));
    B_Abbrechen->setVisible(false);
    B_Export = new QPushButton(QStringLiteral("&Exportieren…"), this);
    B_Export->setObjectName(QStringLiteral("B_Export"));
    B_Schliessen = new QPushButton(QStringLiteral("Schlie&ßen"), this);
    B_Schliessen->setObjectName(QStringLiteral("B_Schliessen"));
    statusRow->addWidget(L_Status, 1);
    statusRow->addWidget(B_Zeilen);
    statusRow->addWidget(P_Lesen);
    statusRow->addWidget(B_Abbrechen);
    statusRow->addWidget(B_Export);
    statusRow->addWidget(B_Schliessen);
    top->addLayout(statusRow);
    // A long text never widens the window; the tooltip holds it whole.
    L_Status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    M_Zeilen = new QPlainTextEdit(this);
    M_Zeilen->setObjectName(QStringLiteral("M_Zeilen"));
    M_Zeilen->setReadOnly(true);
    M_Zeilen->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Room for three lines of text, plus the frame and the document margin above and below; longer
    // lists scroll.
    M_Zeilen->setFixedHeight(
        M_Zeilen->fontMetrics().lineSpacing() * 3 +
        2 * (M_Zeilen->frameWidth() + static_cast<int>(M_Zeilen->document()->documentMargin())));
    M_Zeilen->setVisible(false);
    top->addWidget(M_Zeilen);
    // Buttons in a QDialog are auto-default, so Enter in the search field would press one of them.
    for (QPushButton* b : {B_Memos, B_Bild, B_Zeilen, B_Abbrechen, B_Export, B_Schliessen})
        b->setAutoDefault(false);

    // The worker writes its progress into atomics and never touches the bar; this timer, running
    // while a job does, carries the numbers over.
    poll_ = new QTimer(this);
    poll_->setInterval(50);
    connect(poll_, &QTimer::timeout, this, [this] {
        const int64_t total = job_->progress.total.load();
        // Multiplied before dividing, since the integer quotient alone would stay 0 until the end:
        // 250 of 1000 gives 250 thousandths. The total is 0 until the reader has set it.
        P_Lesen->setValue(total > 0 ? static_cast<int>(job_->progress.done.load() * 1000 / total)
                                    : 0);
    });
    // Each change restarts this timer, so typing a word leads to one new read, 250 ms after the
    // last key, instead of one per letter.
    debounce_ = new QTimer(this);
    debounce_->setSingleShot(true);
    debounce_->setInterval(250);
    connect(debounce_, &QTimer::timeout, this, &TStatistikDlg::filterChanged);
    connect(E_Suche, &QLineEdit::textChanged, debounce_, qOverload<>(&QTimer::start));
    connect(C_Zeitraum, &QCheckBox::toggled, this, [this](bool on) {
        E_Von->setEnabled(on);
        E_Bis->setEnabled(on);
        debounce_->start();
    });
    connect(E_Von, &QDateEdit::dateChanged, debounce_, qOverload<>(&QTimer::start));
    connect(E_Bis, &QDateEdit::dateChanged, debounce_, qOverload<>(&QTimer::start));
    // The chart's months need no new read: drawChart() picks them from the summary already there.
    connect(E_DiagVon, &QDateEdit::dateChanged, this, &TStatistikDlg::drawChart);
    connect(E_DiagBis, &QDateEdit::dateChanged, this, &TStatistikDlg::drawChart);
    connect(B_Memos, &QPushButton::clicked, this, &TStatistikDlg::showMemos);
    connect(B_Zeilen, &QPushButton::clicked, this, &TStatistikDlg::showUnrecognised);
    connect(B_Abbrechen, &QPushButton::clicked, this, &TStatistikDlg::cancel);
    connect(B_Export, &QPushButton::clicked, this, &TStatistikDlg::exportView);
    connect(B_Bild, &QPushButton::clicked, this, &TStatistikDlg::exportChart);
    connect(B_Schliessen, &QPushButton::clicked, this, &QDialog::close);
    connect(G_Partei, &QTableWidget::cellDoubleClicked, this, &TStatistikDlg::showMemos);

    resize(760, 520);
}

// ---------------------------------------------------------------------------------------
// Reading

void TStatistikDlg::run(std::function<void()> work, std::function<void()> done) {
    // Call this when no job is running: assigning to worker_ while it still holds a thread ends
    // the program. The progress is cleared before the thread starts, or a cancel left from the
    // last job would stop this one.
    job_->progress.cancel = false;
    job_->progress.done = 0;
    job_->progress.total = 0;
    done_ = std::move(done);
    P_Lesen->setValue(0);
    P_Lesen->setVisible(true);
    B_Abbrechen->setVisible(true);
    // Both buttons start jobs of their own, so they are off until finished() turns them on again.
    B_Memos->setEnabled(false);
    B_Zeilen->setEnabled(false);
    poll_->start();
    {
        std::lock_guard lock(job_->mutex);
        // Set before the thread exists; set afterwards, it could overwrite the false of a job that
        // had already ended.
        job_->running = true;
    }
    // Captures the Job by value and not this, so the thread can run on after the window is gone.
    // The same must hold for any work passed in; done may use the window, as finished() calls it
    // there.
    worker_ = std::thread([job = job_, work = std::move(work)] {
        work();
        // Held until the lambda ends, so that ending the job, looking at window and posting to it
        // are one step for the destructor. The call is queued and runs in the window's thread.
        std::lock_guard lock(job->mutex);
        job->running = false;
        job->ended.notify_all();
        if (job->window)
            QMetaObject::invokeMethod(job->window, &TStatistikDlg::finished, Qt::QueuedConnection);
    });
}

void TStatistikDlg::finished() {
    // The thread posted this call as its last act, so the join hardly waits. After it, whatever
    // the worker wrote can be read without a lock.
    worker_.join();
    poll_->stop();
    P_Lesen->setVisible(false);
    B_Abbrechen->setVisible(false);
    B_Memos->setEnabled(true);
    B_Zeilen->setEnabled(true);
    // Moved out before the call, so that done_ is free for a next job and what the function
    // captured is released when this method returns.
    auto done = std::move(done_);
    done_ = nullptr;
    if (done)
        done();
    // After done(), because a cancelled read sets filterDirty_ again there, and the read started
    // here has to see it.
    if (again_) {
        again_ = false;
        readLogbook();
    }
}

void TStatistikDlg::cancel() {
    job_->progress.cancel = true;
    // Drops the waiting request as well; otherwise finished() would start reading again right
    // after the user cancelled.
    again_ = false;
}

logstats::PhoneBook TStatistikDlg::phoneBook() const {
    logstats::PhoneBook book;
    if (host_.phoneBook)
        for (const auto& [name, number] : host_.phoneBook()) {
            // The same key as the summary uses, so "030/123-45" in the phone book finds the party
            // 03012345. Numbers that leave an empty key are passed over, and of several names for
            // one number the first stays.
            const std::string key = logstats::partyKey(number.toStdString());
            if (!key.empty() && !book.count(key))
                book.emplace(key, name);
        }
    return book;
}

logstats::Filter TStatistikDlg::currentFilter() const {
    logstats::Filter f;
    f.text = E_Suche->text().trimmed();
    // Left out, the range keeps its defaults INT32_MIN to INT32_MAX, which let every day through.
    if (C_Zeitraum->isChecked()) {
        f.fromDay = toDay(E_Von->date());
        f.toDay = toDay(E_Bis->date());
    }
    f.phoneBook = phoneBook();
    return f;
}

void TStatistikDlg::logbookChanged(const QString& logbookPath) {
    // Taken over even during a read, which goes on with its own copy of the old path; the read
    // that follows picks up this one.
    host_.logbookPath = logbookPath;
    readLogbook();
}

void TStatistikDlg::filterChanged() {
    // Stays set until a read takes the filter over, so a change made while another job runs is not
    // lost.
    filterDirty_ = true;
    readLogbook();
}

void TStatistikDlg::readLogbook() {
    // A change of the file alone lets the running job finish; a changed filter makes its result
    // useless, so it is cancelled. In both cases finished() starts the next read.
    if (busy()) {
        // The running read ends early; a new one starts with what is asked now.
        if (filterDirty_)
            job_->progress.cancel = true;
        again_ = true;
        return;
    }
    // Everything the worker needs is copied here, in the window's thread. The shared pointers hold
    // what it returns: the work fills them and done reads them after the join, so they need no
    // lock.
    const QString path = host_.logbookPath;
    const bool newFilter = filterDirty_;
    filterDirty_ = false;
    auto filter = std::make_shared<logstats::Filter>(currentFilter());
    auto summary = std::make_shared<logstats::Summary>();
    auto result = std::make_shared<logstats::LogbookReader::Result>();
    auto error = std::make_shared<QString>();
    std::shared_ptr<Job> job = job_;
    logstats::LogbookReader* reader = job->reader.get();
    // The reader may be asked without a lock here, as no worker is using it at this point.
    const bool phoneBookChanged = filter->phoneBook != reader->filter().phoneBook;
    run(
        [=] {
            // A changed phone book matters to the filter when there is a text to search the names
            // for. Without one, showSummary() looks the names up afresh and the counting can go on
            // from where it stood.
            if (newFilter || (phoneBookChanged && !filter->text.isEmpty()))
                reader->setFilter(*filter);
            *result = reader->update(path, &job->progress);
            if (*result == logstats::LogbookReader::Result::Read)
                *summary = reader->snapshot();
            *error = reader->error();
        },
        [=, this] {
            if (*result == logstats::LogbookReader::Result::Read) {
                // Reached for a complete read alone; after a cancelled one the window keeps the
                // figures it had.
                summary_ = std::move(*summary);
                showSummary();
            } else if (*result == logstats::LogbookReader::Result::Cancelled) {
                if (newFilter)
                    filterDirty_ = true; // the next read applies it
                L_Status->setText(QStringLiteral("Lesen abgebrochen."));
            } else {
                // Emptied, so that no old figures stay beside the error. showSummary() writes the
                // status line itself, so the message has to be set after it.
                summary_ = logstats::Summary();
                showSummary();
                L_Status->setText(QStringLiteral("Das Logbuch kann nicht gelesen werden: ") +
                                  *error);
                L_Status->setToolTip(L_Status->text());
            }
        });
}

// ---------------------------------------------------------------------------------------
// Showing

void TStatistikDlg::fillTable(QTableWidget* grid, const logstats::Table& t) {
    // Sorting is off while filling: with it on, setting one cell could move its row, and the rest
    // of the row's cells would land in another.
    grid->setSortingEnabled(false);
    grid->clear();
    grid->setColumnCount(static_cast<int>(t.header.size()));
    grid->setHorizontalHeaderLabels(t.header);
    grid->setRowCount(static_cast<int>(t.rows.size()));
    for (int r = 0; r < t.rows.size(); ++r) {
        for (int c = 0; c < t.rows[r].size(); ++c) {
            auto* item =
                new ValueItem(t.rows[r][c], logstats::displayText(t.rows[r][c], host_.regional));
            // The row's index in the Table, kept in the first column. It travels with the row when
            // the grid is sorted, and showMemos() and shownTable() use it to get back to the key
            // and the cells.
            if (c == 0)
                item->setData(Qt::UserRole, r);
            grid->setItem(r, c, item);
        }
    }
    grid->setSortingEnabled(true);
    // Sorts by the column and direction the header shows, so a new read does not undo the user's
    // choice.
    grid->sortByColumn(grid->horizontalHeader()->sortIndicatorSection(),
                       grid->horizontalHeader()->sortIndicatorOrder());
    grid->resizeColumnsToContents();
}

void TStatistikDlg::showSummary() {
    const logstats::PhoneBook book = phoneBook();
    // The order in tables_ is that of the first three tabs. All three are kept beside the grids,
    // because the exports need the cells' values and not their text.
    tables_[0] = logstats::monthTable(summary_);
    tables_[1] = logstats::partyTable(summary_, book);
    tables_[2] = logstats::periodTable(summary_);
    // Each table keeps the order the user chose; at first the newest month, the dearest
    // party and the latest period come first.
    fillTable(G_Monat, tables_[0]);
    fillTable(G_Partei, tables_[1]);
    fillTable(G_Abrechnung, tables_[2]);
    // Just for the first summary; later ones leave the order to fillTable().
    if (!filled_) {
        filled_ = true;
        G_Monat->sortByColumn(0, Qt::DescendingOrder);
        // Column 5 of the party table is "Gebühr", after name, number, calls, duration and units.
        G_Partei->sortByColumn(5, Qt::DescendingOrder);
        G_Abrechnung->sortByColumn(0, Qt::AscendingOrder);
    }
    const logstats::Figures all = summary_.total();
    QString status =
        QStringLiteral("%1 Anrufe, %2 %3")
            .arg(all.calls)
            .arg(logstats::displayText(Cell{Cell::Money, {}, all.cents}, host_.regional),
                 host_.currency);
    if (summary_.unrecognised > 0)
        status +=
            QStringLiteral("; ") + lines(summary_.unrecognised) + QStringLiteral(" nicht erkannt");
    L_Status->setText(status);
    L_Status->setToolTip(status);
    B_Zeilen->setVisible(summary_.unrecognised > 0);
    M_Zeilen->setVisible(false); // its numbers may be old now
    // The chart draws from summary_ too, so it has to follow each change of it.
    drawChart();
}

std::pair<int32_t, int32_t> TStatistikDlg::chartMonths() const {
    QDate from = E_DiagVon->date();
    QDate to = E_DiagBis->date();
    // The two fields may be filled in either order.
    if (to < from)
        std::swap(from, to);
    const int32_t first = logstats::monthKey(from.year(), from.month());
    // Both ends count, so the limit allows 241 bars: from January 1990 (23880) the last month
    // drawn is January 2010 (24120), however late the second date is.
    return {first, std::min(logstats::monthKey(to.year(), to.month()), first + 240)};
}

void TStatistikDlg::drawChart() {
    // The chart is built anew each time and swapped in at the end, instead of changing the series
    // and axes of the one shown.
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Gebühr pro Monat (%1)").arg(host_.currency));
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* series = new QBarSeries;
    bars_ = new QBarSet(QStringLiteral("Gebühr"));
    // Filled in step with the bars, so that the index reported on hovering leads to the month.
    barMonths_.clear();
    const auto [first, last] = chartMonths();
    QStringList categories;
    double top = 0;
    for (int32_t k = first; k <= last; ++k) {
        // Months without calls get a bar of height 0, which keeps the time axis even.
        const auto it = summary_.months.find(k);
        const double dm = it == summary_.months.end() ? 0.0 : it->second.cents / 100.0;
        *bars_ << dm;
        top = std::max(top, dm);
        barMonths_.append(k);
        // Month and two-digit year: 23999 gives 12/99. The axis ignores a label it already has;
        // within the 241 months allowed, no two-digit year comes round again.
        categories << QStringLiteral("%1/%2")
                          .arg(k % 12 + 1, 2, 10, QLatin1Char('0'))
                          .arg(k / 12 % 100, 2, 10, QLatin1Char('0'));
    }
    series->append(bars_);
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(categories);
    // The axis joins the chart before the series is attached to it, as Qt Charts requires; the
    // same goes for y below.
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto* y = new QValueAxis;
    // Five per cent of space above the tallest bar; without charges the range is 0 to 1, since a
    // range of no height could not be drawn.
    y->setRange(0, top > 0 ? top * 1.05 : 1);
    y->applyNiceNumbers();
    y->setLabelFormat(QStringLiteral("%.2f"));
    // The amounts in the regional form: a decimal comma where the settings have one.
    chart->setLocalizeNumbers(true);
    chart->setLocale(host_.regional.decimalSeparator == QLatin1Char(',')
                         ? QLocale(QLocale::German, QLocale::Germany)
                         : QLocale::c());
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    // Looks the month up when the pointer arrives and not when the chart is drawn. The connection
    // ends with the bar set, which is deleted along with its chart.
    connect(bars_, &QBarSet::hovered, this, [this](bool on, int index) {
        if (!on || index < 0 || index >= barMonths_.size()) {
            QToolTip::hideText();
            return;
        }
        const int32_t k = barMonths_[index];
        const auto it = summary_.months.find(k);
        const logstats::Figures f = it == summary_.months.end() ? logstats::Figures() : it->second;
        const QString text =
            QStringLiteral("%1: %2 Anrufe, %3, %4 Einheiten, %5 %6")
                .arg(logstats::displayText(Cell{Cell::Month, {}, k}, host_.regional))
                .arg(f.calls)
                .arg(logstats::displayText(Cell{Cell::Duration, {}, f.seconds}, host_.regional))
                .arg(f.units)
                .arg(logstats::displayText(Cell{Cell::Money, {}, f.cents}, host_.regional),
                     host_.currency);
        // The label keeps the last bar's figures after the pointer has left, while the tooltip
        // goes away.
        L_Balken->setText(text);
        QToolTip::showText(QCursor::pos(), text, V_Diagramm);
    });
    // The view does not delete the chart it gives up, so that is done here, after the new one is
    // in place. The old bar set goes with it; bars_ already points to the new one.
    QChart* old = V_Diagramm->chart();
    V_Diagramm->setChart(chart);
    delete old;
}

// ---------------------------------------------------------------------------------------
// Second passes

void TStatistikDlg::showMemos() {
    const int row = G_Partei->currentRow();
    if (row < 0 || busy()) {
        M_Memos->setPlainText(QStringLiteral("Bitte zuerst eine Partei wählen."));
        return;
    }
    // The grid row depends on the sorting; the index stored with it leads to the entry in
    // tables_[1].
    const int index = G_Partei->item(row, 0)->data(Qt::UserRole).toInt();
    if (index < 0 || index >= tables_[1].keys.size())
        return;
    // Key and title are copied now, because the user may select another party while the worker is
    // reading.
    const std::string key = tables_[1].keys[index];
    const QString title = G_Partei->item(row, 0)->text();
    const QString path = host_.logbookPath;
    auto memos = std::make_shared<std::vector<logstats::LogbookReader::Memo>>();
    auto total = std::make_shared<int64_t>(0);
    std::shared_ptr<Job> job = job_;
    // At most 10000 memos are brought back, but total counts all that were found, so the text can
    // say how many are left out.
    run([=] { *memos = job->reader->memos(path, key, 10000, total.get(), &job->progress); },
        [=, this] {
            QStringList out;
            if (*total == 0)
                out << QStringLiteral("Keine Memos zu %1.").arg(title);
            else
                out << QStringLiteral("Memos zu %1 (%2):").arg(title).arg(*total);
            for (const auto& m : *memos)
                out << logstats::displayText(Cell{Cell::Date, {}, m.day}, host_.regional) +
                           QStringLiteral("  ") +
                           (m.name.isEmpty() ? QString() : m.name + QStringLiteral(": ")) + m.text;
            // With 12000 found and 10000 returned, the last line reads "… und 2000 weitere".
            if (*total > static_cast<int64_t>(memos->size()))
                out << QStringLiteral("… und %1 weitere")
                           .arg(*total - static_cast<int64_t>(memos->size()));
            M_Memos->setPlainText(out.join(QLatin1Char('\n')));
        });
}

void TStatistikDlg::showUnrecognised() {
    if (busy())
        return;
    const QString path = host_.logbookPath;
    auto numbers = std::make_shared<std::vector<int64_t>>();
    std::shared_ptr<Job> job = job_;
    // Reads the file a second time, as the summary holds the number of such lines but not where
    // they are.
    run([=] { *numbers = job->reader->unrecognisedLines(path, kShownLines, &job->progress); },
        [=, this] {
            QStringList n;
            for (int64_t l : *numbers)
                n << QString::number(l);
            QString text = QStringLiteral("Nicht erkannte Zeilen: ") + n.join(QStringLiteral(", "));
            // The full count comes from the summary, the list stops at kShownLines; with 30 lines
            // counted and 25 listed, "… und 5 weitere" follows.
            if (summary_.unrecognised > static_cast<int64_t>(numbers->size()))
                text += QStringLiteral(" … und %1 weitere")
                            .arg(summary_.unrecognised - static_cast<int64_t>(numbers->size()));
            // In a box of its own that wraps and scrolls: the window keeps its size.
            M_Zeilen->setPlainText(text);
            M_Zeilen->setVisible(true);
        });
}

// ---------------------------------------------------------------------------------------
// Exports

bool TStatistikDlg::save(const QString& caption, const QString& filter, const QString& name,
                         const std::function<QByteArray(const QString&)>& bytes) {
    const QString file = chooser_ ? chooser_(caption, filter, name) : QString();
    // An empty name means that the user closed the dialog, so there is no message.
    if (file.isEmpty())
        return false;
    try {
        // bytes() is called with the chosen name, whose ending decides the format. It has finished
        // before atomicSave() begins, so a failure while building the content leaves the target
        // file untouched. A platform::Failure from either ends in the same message.
        platform::files::atomicSave(file, bytes(file));
    } catch (const platform::Failure& f) {
        if (host_.boxes)
            host_.boxes->standardError(f.text());
        return false;
    }
    return true;
}

logstats::Table TStatistikDlg::shownTable(int view) const {
    // The chart has no grid, so its export is a month table over the months drawn, including those
    // without calls.
    if (view > 2) {
        const auto [first, last] = chartMonths();
        return logstats::monthTable(summary_, first, last);
    }
    // The rows in the order shown.
    const QTableWidget* grids[] = {G_Monat, G_Partei, G_Abrechnung};
    // Copied for its header; the rows and keys are then put back in the grid's order by way of the
    // stored indices.
    logstats::Table shown = tables_[view];
    shown.rows.clear();
    shown.keys.clear();
    const QTableWidget* g = grids[view];
    for (int r = 0; r < g->rowCount(); ++r) {
        const int i = g->item(r, 0)->data(Qt::UserRole).toInt();
        shown.rows.append(tables_[view].rows[i]);
        shown.keys.append(tables_[view].keys[i]);
    }
    return shown;
}

void TStatistikDlg::exportView() {
    // currentIndex() is -1 when no tab is current, which would reach outside kNames.
    const int view = std::clamp(T_Ansicht->currentIndex(), 0, 3);
    static const char* const kNames[] = {"statistik-monate", "statistik-parteien",
                                         "statistik-abrechnungen", "statistik-diagramm"};
    save(QStringLiteral("Exportieren"),
         QStringLiteral("CSV-Dateien (*.csv);;Arbeitsmappen (*.xlsx)"),
         QLatin1String(kNames[view]) + QStringLiteral(".csv"), [&](const QString& file) {
             // Any name without the .xlsx ending is written as CSV, and that holds the current
             // view alone; the workbook takes all four.
             if (!file.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
                 return logstats::toCsv(shownTable(view), host_.regional);
             // Every view, a sheet each; the library writes to a file, which is then saved
             // as every other export is.
             QList<logstats::Sheet> sheets;
             // The '&' in a tab's text marks its shortcut key and must not reach the sheet name:
             // "pro &Monat" becomes "pro Monat".
             for (int v = 0; v < T_Ansicht->count(); ++v)
                 sheets.append({T_Ansicht->tabText(v).remove(QLatin1Char('&')), shownTable(v)});
             // Deletes itself and its content when the lambda returns, on failure too; the bytes
             // have been read into memory by then.
             QTemporaryDir dir;
             const QString temp = dir.filePath(QStringLiteral("export.xlsx"));
             QString error;
             // If the directory could not be made, writeXlsx() is not called and error stays
             // empty, so a general access error is reported. The exception is caught in save().
             if (!dir.isValid() || !logstats::writeXlsx(temp, sheets, host_.currency, &error))
                 throw platform::Failure(error.isEmpty() ? platform::ioErrorText(EACCES) : error);
             return platform::files::readAll(temp);
         });
}

void TStatistikDlg::exportChart() {
    save(QStringLiteral("Diagramm speichern"),
         QStringLiteral("PNG-Bild (*.png);;SVG-Grafik (*.svg)"), QStringLiteral("statistik.png"),
         [this](const QString& file) {
             QByteArray out;
             QBuffer buffer(&out);
             buffer.open(QIODevice::WriteOnly);
             // At least 640 by 360, so a small window still gives a usable picture; the chart is
             // scaled to that size with its proportions kept.
             const QSize size = V_Diagramm->size().expandedTo(QSize(640, 360));
             if (file.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
                 QSvgGenerator svg;
                 svg.setOutputDevice(&buffer);
                 svg.setSize(size);
                 svg.setViewBox(QRect(QPoint(0, 0), size));
                 svg.setTitle(QStringLiteral("Gebühr pro Monat"));
                 // Declared after the generator, so it is destroyed first and the drawing is
                 // complete in the buffer before out is returned.
                 QPainter p(&svg);
                 V_Diagramm->render(&p, QRectF(QPoint(0, 0), size), V_Diagramm->rect());
             } else {
                 QImage image(size, QImage::Format_ARGB32);
                 // A new QImage has undefined content, so the background must be filled before
                 // drawing.
                 image.fill(Qt::white);
                 QPainter p(&image);
                 p.setRenderHint(QPainter::Antialiasing);
                 V_Diagramm->render(&p, QRectF(QPoint(0, 0), size), V_Diagramm->rect());
                 // The painter has to let go of the image before it is saved.
                 p.end();
                 image.save(&buffer, "PNG");
             }
             return out;
         });
}

// C linkage keeps the name unmangled, so the function can be looked up by it in a library loaded
// at run time. The window is a child of host.parent, which deletes it along with itself if it is
// still there.
extern "C" Q_DECL_EXPORT StatisticsWindow*
dorsvalCreateStatisticsWindow(const StatisticsHost& host) {
    return new TStatistikDlg(host);
}
