// The statistics window on the real main window: its library loaded at the first opening,
// the views and the CSV export of a known logbook to the byte, refreshing after a logged
// call, an accounting and a deletion, and never a byte written to the logbook.
#include "support/appfixture.h"
#include "support/eventwait.h"

#include "logbook/widgets/statisticsplugin.h"

#include <QAction>
#include <QBarSet>
#include <QChartView>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace {

const QByteArray kLogbook =
    "Datum      von       bis       Zeit     Einh.    DM    Telefonnummer\r\n"
    "---------------------------------------------------------------------\r\n"
    "24.11.2026 18:03:07  18:04:17  00:01:10     3    0,36     089 12 34\r\n"
    "Alice                Angebot\r\n"
    "25.11.2026 09:00:00  09:10:00  00:10:00    10    1,20      +49 30 1\r\n"
    "Gesamtgeb\xfchren:    1,80 DM\r\n"
    "\r\n"
    "Kaffee kaufen\r\n"
    "03.12.2026 23:50:00  00:20:00  00:30:00    30    3,60     089-12/34\r\n"
    "=\"Chef\"; Firma         \xc3\x9c"
    "berstunden\r\n";

// The phone book names the number without a memo.
const QByteArray kPhoneBook = "Werkstatt\r\n+49 30 1\r\n0\r\n";

// Starts the program on the logbook and phone book above. A test calls open() for the window, acts
// on it through in(), and calls settle() before reading anything that an action makes the window
// compute again. Without that wait it could compare the old figures.
class Statistics : public AppFixture {
protected:
    // Files and clock come before start(), so that the program meets them from its first moment.
    // The date makes December 2026 the last of the chart's twelve months.
    void SetUp() override {
        writeFile(QStringLiteral("logbuch.txt"), kLogbook);
        writeFile(QStringLiteral("adressen.adr"), kPhoneBook);
        clock.set(QDateTime(QDate(2026, 12, 20), QTime(12, 0)));
        ASSERT_NE(start(), nullptr);
        // Possible only once the window exists, and needed before the first opening, which loads
        // the library from these directories.
        window()->statisticsDirs = {QStringLiteral(DORSVAL_STATISTICS_DIR)};
    }

    // Returns the window only after its first computation has ended, or null if the statistics
    // could not be loaded; callers assert on the result.
    QDialog* open() {
        trigger("M_Statistik");
        StatisticsWindow* s = window()->statistics();
        EXPECT_NE(s, nullptr);
        if (!s)
            return nullptr;
        EXPECT_TRUE(waitUntil([s] { return !s->busy(); }));
        return qobject_cast<QDialog*>(s->widget());
    }
    // Waits, handles the pending events, and waits again, because those events may set off another
    // computation after the first has ended.
    void settle() {
        StatisticsWindow* s = window()->statistics();
        ASSERT_TRUE(waitUntil([s] { return !s->busy(); }));
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitUntil([s] { return !s->busy(); }));
    }
    // A missing child is reported by name but does not end the test, and the caller gets null.
    template <typename T> T* in(QDialog* d, const char* name) {
        T* w = d->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // A cell without an item counts as an empty text, so the list has as many entries as the grid
    // has columns.
    static QStringList row(QTableWidget* g, int r) {
        QStringList out;
        for (int c = 0; c < g->columnCount(); ++c)
            out << (g->item(r, c) ? g->item(r, c)->text() : QString());
        return out;
    }
    // Exports the view on the given tab, from 0 for the months to 3 for the chart, and returns the
    // file's bytes. Repeated calls write to the same path, so each result has to be used or copied
    // as returned.
    QByteArray exportView(QDialog* d, int tab) {
        in<QTabWidget>(d, "T_Ansicht")->setCurrentIndex(tab);
        // The ending chooses the format: .csv gives the current view as text, while .xlsx gives
        // the workbook tested further down.
        const QString file = path(QStringLiteral("export.csv"));
        // Replaces the file dialog, which would otherwise wait for a user.
        window()->statistics()->setSaveChooser(
            [file](const QString&, const QString&, const QString&) { return file; });
        in<QPushButton>(d, "B_Export")->click();
        return readFile(QStringLiteral("export.csv"));
    }
};

} // namespace

TEST_F(Statistics, ViewsAndTheirCsvOfAKnownLogbook) {
    QDialog* d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    // The main window must stay usable meanwhile, as the test with a call during the open window
    // needs.
    EXPECT_FALSE(d->isModal());
    EXPECT_EQ(d->parentWidget(), window());
    EXPECT_EQ(in<QLabel>(d, "L_Status")->text(),
              QStringLiteral("3 Anrufe, 5,16 DM; 1 Zeile nicht erkannt"));

    auto* months = in<QTableWidget>(d, "G_Monat");
    ASSERT_EQ(months->rowCount(), 2);
    EXPECT_EQ(row(months, 0), (QStringList{"12/2026", "1", "0:30:00", "30", "3,60"}));
    // The November calls add up: 0:01:10 + 0:10:00 = 0:11:10, 3 + 10 = 13 units, 0,36 + 1,20 =
    // 1,56 DM.
    EXPECT_EQ(row(months, 1), (QStringList{"11/2026", "2", "0:11:10", "13", "1,56"}));

    // The export starts with a UTF-8 byte order mark and separates by semicolons, since the
    // amounts contain commas. Months are written as 2026-12, not as the grid's 12/2026.
    EXPECT_EQ(exportView(d, 0).toStdString(), "\xef\xbb\xbf"
                                              "Monat;Anrufe;Dauer;Einheiten;Geb\xc3\xbchr\r\n"
                                              "2026-12;1;0:30:00;30;3,60\r\n"
                                              "2026-11;2;0:11:10;13;1,56\r\n");
    // Parties: the memo's name, else the phone book's; a name that would be a formula is
    // neutralised and quoted.
    EXPECT_EQ(exportView(d, 1).toStdString(),
              "\xef\xbb\xbf"
              "Partei;Nummer;Anrufe;Dauer;Einheiten;Geb\xc3\xbchr;Erster Anruf;Letzter Anruf\r\n"
              "\"'=\"\"Chef\"\"; Firma\";0891234;2;0:31:10;33;3,96;2026-11-24;2026-12-03\r\n"
              "Werkstatt;'+49301;1;0:10:00;10;1,20;2026-11-25;2026-11-25\r\n");
    // The logbook's accounting says 1,80 but its two calls add up to 1,56, hence the difference of
    // 0,24. The period still open has no accounted sum, so its last two fields stay empty.
    EXPECT_EQ(exportView(d, 2).toStdString(),
              "\xef\xbb\xbf"
              "Abrechnung;Erster Anruf;Letzter Anruf;Anrufe;Dauer;Einheiten;Geb\xc3\xbchr;"
              "Abgerechnet;Differenz\r\n"
              "1;2026-11-24;2026-11-25;2;0:11:10;13;1,56;1,80;0,24\r\n"
              "offen;2026-12-03;2026-12-03;1;0:30:00;30;3,60;;\r\n");

    // Sorting the parties by charge, cheapest first, changes the export's order too.
    auto* parties = in<QTableWidget>(d, "G_Partei");
    // Column 5, counted from 0, is the charge: 1,20 for Werkstatt comes before 3,96 for the other
    // party.
    parties->sortByColumn(5, Qt::AscendingOrder);
    EXPECT_EQ(row(parties, 0).first(), QStringLiteral("Werkstatt"));
    EXPECT_TRUE(exportView(d, 1).contains("\r\nWerkstatt;"));
    EXPECT_TRUE(exportView(d, 1).endsWith("2026-12-03\r\n"));

    // Memo texts and unrecognised lines on request.
    parties->setCurrentCell(1, 0);
    // After the sorting, row 1 is the party with number 0891234. Its memos include Alice's,
    // because parties are put together by number and not by the name in the memo.
    in<QPushButton>(d, "B_Memos")->click();
    settle();
    EXPECT_EQ(in<QPlainTextEdit>(d, "M_Memos")->toPlainText(),
              QStringLiteral("Memos zu =\"Chef\"; Firma (2):\n24.11.2026  Alice: Angebot\n"
                             "03.12.2026  =\"Chef\"; Firma: Überstunden"));
    in<QPushButton>(d, "B_Zeilen")->click();
    settle();
    EXPECT_EQ(in<QPlainTextEdit>(d, "M_Zeilen")->toPlainText(),
              QStringLiteral("Nicht erkannte Zeilen: 8"));

    // The text filter; the chart of the last 12 months with its hover figures.
    in<QLineEdit>(d, "E_Suche")->setText(QStringLiteral("werkstatt"));
    // The filter does not start computing at the keystroke itself. settle() alone could find the
    // window idle and return before the new text was applied.
    QTest::qWait(300);
    settle();
    // The same grid object is filled again, so the pointer taken at the beginning still serves.
    // The filter finds the name from the phone book regardless of case.
    EXPECT_EQ(months->rowCount(), 1);
    EXPECT_EQ(row(months, 0), (QStringList{"11/2026", "1", "0:10:00", "10", "1,20"}));
    in<QLineEdit>(d, "E_Suche")->clear();
    QTest::qWait(300);
    settle();
    auto* chart = in<QChartView>(d, "V_Diagramm");
    const auto sets = chart->chart()->findChildren<QBarSet*>();
    ASSERT_EQ(sets.size(), 1);
    // One bar for each of the twelve months up to the clock's date, oldest first: index 11 is
    // December and index 10 November.
    ASSERT_EQ(sets[0]->count(), 12);
    EXPECT_DOUBLE_EQ(sets[0]->at(11), 3.60);
    EXPECT_DOUBLE_EQ(sets[0]->at(10), 1.56);
    // Sends the signal directly, so the test needs no mouse position over a bar.
    emit sets[0]->hovered(true, 10);
    EXPECT_EQ(in<QLabel>(d, "L_Balken")->text(),
              QStringLiteral("11/2026: 2 Anrufe, 0:11:10, 13 Einheiten, 1,56 DM"));

    // Views, exports, sorting and filtering must all leave the logbook as it was, down to the
    // byte.
    EXPECT_EQ(readFile(QStringLiteral("logbuch.txt")), kLogbook);
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
}

TEST_F(Statistics, RefreshesAfterACallAnAccountingAndADeletion) {
    QDialog* d = open();
    ASSERT_NE(d, nullptr);
    auto* status = in<QLabel>(d, "L_Status");
    // A call logged while the window is open: metering goes on, the window follows.
    click("B_Start");
    // Sixty seconds on the test clock between the two clicks on B_Start, the first starting the
    // call and the second ending it.
    advance(60 * 1000);
    click("B_Start");
    settle();
    // Only the count is compared, so the test does not depend on what the tariff charges for the
    // new call.
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("4 Anrufe")))
        << status->text().toStdString();
    trigger("abrechnen2");
    settle();
    // Two rows as before: the accounting turns the open period into a closed one and adds no row
    // of its own.
    EXPECT_EQ(in<QTableWidget>(d, "G_Abrechnung")->rowCount(), 2);
    // The deletion asks first and then reports, so both boxes are announced before the trigger, in
    // that order.
    boxes.expectQuestion(true);
    boxes.expectNotice();
    trigger("Lschen1");
    settle();
    // With the logbook emptied, the part about unrecognised lines disappears from the status as
    // well.
    EXPECT_EQ(status->text(), QStringLiteral("0 Anrufe, 0,00 DM"));
    EXPECT_EQ(in<QTableWidget>(d, "G_Monat")->rowCount(), 0);
}

TEST_F(Statistics, TheChartsExportHoldsTheChartsMonths) {
    QDialog* d = open();
    ASSERT_NE(d, nullptr);
    // The last twelve months, also those without calls, as the chart shows them.
    QByteArray want = "\xef\xbb\xbf"
                      "Monat;Anrufe;Dauer;Einheiten;Geb\xc3\xbchr\r\n";
    // January to October have no calls; the month is padded to two digits, so 1 gives 2026-01.
    for (int m = 1; m <= 10; ++m)
        want +=
            QStringLiteral("2026-%1;0;0:00:00;0;0,00\r\n").arg(m, 2, 10, QLatin1Char('0')).toUtf8();
    want += "2026-11;2;0:11:10;13;1,56\r\n2026-12;1;0:30:00;30;3,60\r\n";
    // The chart's export runs from the oldest month to the newest, the reverse of the month
    // view's.
    EXPECT_EQ(exportView(d, 3).toStdString(), want.toStdString());
}

TEST_F(Statistics, TheWorkbookHoldsEveryViewWithItsTypes) {
    QDialog* d = open();
    ASSERT_NE(d, nullptr);
    // The party view is in front, yet the workbook must hold all four sheets: unlike the CSV
    // export it does not depend on the tab.
    in<QTabWidget>(d, "T_Ansicht")->setCurrentIndex(1);
    const QString file = path(QStringLiteral("statistik.xlsx"));
    window()->statistics()->setSaveChooser(
        [file](const QString&, const QString&, const QString&) { return file; });
    in<QPushButton>(d, "B_Export")->click();
    ASSERT_TRUE(QFileInfo::exists(file));

    QProcess reader;
    // Reads the workbook with a separate script, so the writer is not checked by its own code. The
    // test needs python3 on the path and DORSVAL_SOURCE set to the source directory.
    reader.start(
        QStringLiteral("python3"),
        {qEnvironmentVariable("DORSVAL_SOURCE") + QStringLiteral("/tests/xlsx_cells.py"), file});
    // Also false when python3 cannot be started, so a missing interpreter fails here.
    ASSERT_TRUE(reader.waitForFinished(30000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    // The script prints an array of sheets, each with name, frozen, rows and widths; a cell is a
    // pair of type and shown text.
    const QJsonArray sheets = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
    ASSERT_EQ(sheets.size(), 4);

    // Each grid's sheet: every cell as the view shows it, with its type by column.
    const char* grids[] = {"G_Monat", "G_Partei", "G_Abrechnung"};
    // The expected type per column, in the order of the grids above.
    const QStringList types[] = {
        {"month", "int", "duration", "int", "money \"DM\""},
        {"text", "text", "int", "duration", "int", "money \"DM\"", "date", "date"},
        {"int", "date", "date", "int", "duration", "int", "money \"DM\"", "money \"DM\"",
         "money \"DM\""},
    };
    const char* names[] = {"pro Monat", "pro Partei", "pro Abrechnung", "Diagramm"};
    for (int v = 0; v < 4; ++v) {
        const QJsonObject sheet = sheets[v].toObject();
        EXPECT_EQ(sheet[QStringLiteral("name")].toString(), QString::fromUtf8(names[v]));
        EXPECT_TRUE(sheet[QStringLiteral("frozen")].toBool()) << names[v];
        const QJsonArray rows = sheet[QStringLiteral("rows")].toArray();
        const QJsonArray widths = sheet[QStringLiteral("widths")].toArray();
        if (v == 3) {
            // The chart's months: as its bars.
            const auto sets = in<QChartView>(d, "V_Diagramm")->chart()->findChildren<QBarSet*>();
            ASSERT_EQ(sets.size(), 1);
            // One row more than there are bars, for the heading; row r therefore belongs to bar r
            // - 1.
            ASSERT_EQ(rows.size(), sets[0]->count() + 1);
            for (int r = 1; r < rows.size(); ++r) {
                const QJsonArray cells = rows[r].toArray();
                // Row number and month number agree only because the clock stands in December,
                // which makes the twelve months January to December of one year.
                EXPECT_EQ(cells[0].toArray()[1].toString(),
                          QStringLiteral("%1/2026").arg(r, 2, 10, QLatin1Char('0')));
                EXPECT_EQ(cells[4].toArray()[1].toString(),
                          QString::number(sets[0]->at(r - 1), 'f', 2).replace('.', ','));
            }
            // The chart has no grid: grids and types have three entries, and going on with v = 3
            // would read past their end.
            continue;
        }
        auto* g = in<QTableWidget>(d, grids[v]);
        ASSERT_EQ(rows.size(), g->rowCount() + 1) << names[v];
        for (int c = 0; c < g->columnCount(); ++c) {
            const QJsonArray head = rows[0].toArray()[c].toArray();
            EXPECT_EQ(head[1].toString(), g->horizontalHeaderItem(c)->text());
            // Wide enough for the column's longest text.
            qsizetype widest = g->horizontalHeaderItem(c)->text().size();
            for (int r = 0; r < g->rowCount(); ++r)
                widest = std::max(widest, g->item(r, c)->text().size());
            // Widths are compared in characters, with the heading counted among the texts.
            EXPECT_GE(widths[c].toDouble(), double(widest)) << names[v] << " column " << c;
        }
        for (int r = 0; r < g->rowCount(); ++r) {
            const QJsonArray cells = rows[r + 1].toArray();
            for (int c = 0; c < g->columnCount(); ++c) {
                const QString text = g->item(r, c)->text();
                // A row may hold fewer cells than the grid has columns; the ones it lacks count as
                // empty.
                const QJsonArray cell = c < cells.size() ? cells[c].toArray() : QJsonArray();
                const QString type = cell.isEmpty() ? QStringLiteral("empty") : cell[0].toString();
                EXPECT_EQ(cell.isEmpty() ? QString() : cell[1].toString(), text)
                    << names[v] << " row " << r << " column " << c;
                // "offen" stands where a period's number would; an open period has no sums.
                const QString want = text.isEmpty()                   ? QStringLiteral("empty")
                                     : text == QLatin1String("offen") ? QStringLiteral("text")
                                                                      : types[v][c];
                EXPECT_EQ(type, want) << names[v] << " row " << r << " column " << c;
            }
        }
    }
    // Names and numbers stay text, a formula's first character and all.
    const QJsonArray parties = sheets[1].toObject()[QStringLiteral("rows")].toArray();
    // The cell is stored as text, so the name needs no apostrophe in front, unlike in the CSV
    // export.
    EXPECT_EQ(parties[1].toArray()[0].toArray()[1].toString(), QStringLiteral("=\"Chef\"; Firma"));
    EXPECT_EQ(parties[2].toArray()[1].toArray()[1].toString(), QStringLiteral("+49301"));
}

TEST_F(Statistics, TheLinesNotUnderstoodKeepTheWindowsSize) {
    QByteArray log = kLogbook;
    for (int i = 0; i < 3000; ++i)
        log += "Kaffee kaufen\r\n";
    writeFile(QStringLiteral("logbuch.txt"), log);
    QDialog* d = open();
    ASSERT_NE(d, nullptr);
    // Taken before the list is filled, as the measure for the checks below.
    const QSize before = d->size();
    in<QPushButton>(d, "B_Zeilen")->click();
    settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(d->width(), before.width());
    // The minimum counts too: a label holding thousands of numbers would force the window wider at
    // the next layout.
    EXPECT_LE(d->minimumSizeHint().width(), before.width());
    EXPECT_TRUE(d->screen()->availableGeometry().contains(d->geometry()));
    // The numbers in a box that wraps and scrolls.
    auto* list = in<QPlainTextEdit>(d, "M_Zeilen");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(
        list->toPlainText().startsWith(QStringLiteral("Nicht erkannte Zeilen: 8, 11, 12,")));
    EXPECT_TRUE(list->toPlainText().endsWith(QStringLiteral(", 3010")));
}

TEST_F(Statistics, QtsOwnDialogsSpeakGerman) {
    // The export's and the picture's file dialogs are Qt's own.
    QDialog* d = open();
    ASSERT_NE(d, nullptr);
    QFileDialog dialog(d, QStringLiteral("Exportieren"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Only Qt's own dialog has its buttons and labels as child widgets; a native one would leave
    // nothing to search for.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList texts;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        texts << b->text();
    for (QLabel* l : dialog.findChildren<QLabel*>())
        texts << l->text();
    // The dialog is never shown: its texts are set when it is built, in the language installed by
    // then.
    EXPECT_EQ(texts, (QStringList{"S&peichern", "Abbrechen",
                                  "Suchen in:", "Datei&name:", "Dateien des Typs:"}));
}

TEST_F(Statistics, MissingLibraryIsANoticeNotACrash) {
    // Overrides the directory from SetUp. This works because the library is not looked for until
    // the first opening.
    window()->statisticsDirs = {path(QStringLiteral("nirgends"))};
    boxes.expectNotice();
    trigger("M_Statistik");
    // open() is no use here, since it expects the statistics window to exist.
    EXPECT_EQ(window()->statistics(), nullptr);
    // Stops the test before last(), which must not be called on an empty list.
    ASSERT_FALSE(boxes.shown().isEmpty());
    EXPECT_TRUE(boxes.shown().last().text.startsWith(
        QStringLiteral("Die Statistik ist nicht installiert.")));
}
