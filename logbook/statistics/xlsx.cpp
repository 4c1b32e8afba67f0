/*
 * Turns a list of tables into an Excel workbook, one worksheet per table, through libxlsxwriter.
 * The writer makes one set of cell formats for the whole workbook, then gives each sheet a bold
 * header row and the data rows below it. Numbers, amounts, durations and dates go in as numeric
 * cells with a format, so that a spreadsheet can still calculate and sort with them. The result is
 * true on success; on failure the error text is set, so its pointer must be valid.
 */
#include "logbook/statistics/xlsx.h"

#include <xlsxwriter.h>

#include <algorithm>

namespace logstats {

namespace {

// Spreadsheet dates count days from 30 December 1899.
constexpr double kEpoch = 25569; // 1970-01-01

// The width of a column in characters: its longest text as the window shows it, a little
// more for the amounts' thousands separators and currency.
double columnWidth(const Table& t, int column, const QString& currency) {
    qsizetype widest = t.header.value(column).size();
    const platform::RegionalSettings rs;
    for (const QList<Cell>& row : t.rows) {
        // Rows may be shorter than the header; such a row has no say in this column's width.
        if (column >= row.size())
            continue;
        const Cell& c = row[column];
        qsizetype n = displayText(c, rs).size();
        // A text of 7 characters with a currency of one counts as 7 + 2 + 1 + 1 = 11.
        if (c.kind == Cell::Money && c.text.isEmpty())
            n += n / 3 + currency.size() + 1;
        widest = std::max(widest, n);
    }
    return std::min<double>(static_cast<double>(widest) + 2, 80);
}

} // namespace

bool writeXlsx(const QString& file, const QList<Sheet>& sheets, const QString& currency,
               QString* error) {
    const QByteArray name = file.toUtf8();
    lxw_workbook* book = workbook_new(name.constData());
    if (!book) {
        *error = QStringLiteral("Die Arbeitsmappe kann nicht angelegt werden");
        return false;
    }
    lxw_format* head = workbook_add_format(book);
    format_set_bold(head);
    lxw_format* count = workbook_add_format(book);
    format_set_num_format(count, "0");
    lxw_format* money = workbook_add_format(book);
    QString cur = currency;
    // The currency becomes a quoted literal in the number format, which a quotation mark of its
    // own would end early: EUR gives #,##0.00 "EUR".
    cur.remove(QLatin1Char('"'));
    const QByteArray moneyFormat =
        (QStringLiteral("#,##0.00") +
         (cur.isEmpty() ? QString() : QStringLiteral(" \"") + cur + QLatin1Char('"')))
            .toUtf8();
    format_set_num_format(money, moneyFormat.constData());
    lxw_format* duration = workbook_add_format(book);
    // The brackets keep hours from starting over after a day: 90000 seconds show as 25:00:00.
    format_set_num_format(duration, "[h]:mm:ss");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd.mm.yyyy");
    lxw_format* month = workbook_add_format(book);
    format_set_num_format(month, "mm/yyyy");

    for (const Sheet& s : sheets) {
        // Excel allows at most 31 characters in a sheet name.
        const QByteArray sheetName = s.name.left(31).toUtf8();
        lxw_worksheet* ws = workbook_add_worksheet(book, sheetName.constData());
        if (!ws)
            continue;
        const Table& t = s.table;
        for (int c = 0; c < t.header.size(); ++c) {
            worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c),
                                   t.header[c].toUtf8().constData(), head);
            worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 columnWidth(t, c, cur), nullptr);
        }
        worksheet_freeze_panes(ws, 1, 0);
        // The header takes one row of the sheet's limit; rows beyond the rest are not written.
        const int rows = static_cast<int>(std::min<qsizetype>(t.rows.size(), LXW_ROW_MAX - 1));
        for (int r = 0; r < rows; ++r) {
            const lxw_row_t row = static_cast<lxw_row_t>(r + 1);
            for (int c = 0; c < t.rows[r].size(); ++c) {
                const Cell& cell = t.rows[r][c];
                const lxw_col_t col = static_cast<lxw_col_t>(c);
                const double v = static_cast<double>(cell.value);
                switch (cell.kind) {
                case Cell::Text:
                    worksheet_write_string(ws, row, col, cell.text.toUtf8().constData(), nullptr);
                    break;
                case Cell::Count:
                    if (cell.text.isEmpty())
                        worksheet_write_number(ws, row, col, v, count);
                    else
                        worksheet_write_string(ws, row, col, cell.text.toUtf8().constData(),
                                               nullptr);
                    break;
                case Cell::Money:
                    worksheet_write_number(ws, row, col, v / 100, money);
                    break;
                case Cell::Duration:
                    // Durations are in seconds, spreadsheets count in days: 5400 / 86400 = 0.0625,
                    // shown as 1:30:00.
                    worksheet_write_number(ws, row, col, v / 86400, duration);
                    break;
                case Cell::Date:
                    worksheet_write_number(ws, row, col, v + kEpoch, date);
                    break;
                case Cell::Month: {
                    // Months are numbered through from year 0: 24290 is 2024 * 12 + 2, so March
                    // 2024, stored as its first day.
                    const int32_t key = static_cast<int32_t>(cell.value);
                    worksheet_write_number(ws, row, col,
                                           dayNumber(key / 12, key % 12 + 1, 1) + kEpoch, month);
                    break;
                }
                case Cell::Empty:
                    break;
                }
            }
        }
    }
    // Closing writes the file and frees the workbook with its formats, even on an error, so none
    // of them may be used afterwards.
    const lxw_error rc = workbook_close(book);
    if (rc != LXW_NO_ERROR) {
        *error = QString::fromUtf8(lxw_strerror(rc));
        return false;
    }
    return true;
}

} // namespace logstats
