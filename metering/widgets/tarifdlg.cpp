/*
 * Fills a dialog with the rules of one tariff table, either the one passed in or the built-in one
 * parsed from a resource. The constructor does all the work: it picks the table, writes the
 * heading and hint to match, and lays the rules of the regions out as consecutive grid rows. The
 * table is read only during construction, so a later change of tariff does not reach an open
 * dialog. Opening the file is left to the owner, which listens for editRequested and calls
 * setEditable to say whether there is a file to open.
 */
#include "metering/widgets/tarifdlg.h"

#include "platform/format.h"
#include "platform/widgets/icons.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The built-in table as it is written in its example file, kept in the program: the same
// rules, shown the same way.
tariff::FileTable builtInRules(const platform::RegionalSettings& rs) {
    QFile f(QStringLiteral(":/examples/tarife-eingebaut.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // No fit checks are passed, since these texts go into a grid and not into the main window's
    // controls. If the resource can't be opened or parsed, the table is empty and the grid has no
    // rows.
    tariff::ParseResult r = tariff::parseTariffFile(f.readAll(), rs);
    return r.table ? *r.table : tariff::FileTable{};
}

} // namespace

TTarifDlg::TTarifDlg(QWidget* parent, const tariff::FileTable* table,
                     const platform::RegionalSettings& rs)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TarifDlg"));
    setWindowTitle(QStringLiteral("Tarif"));
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(11);
    setFont(f);

    // A copy, so both sources are handled alike below. The heading and the hint still test the
    // pointer, because the copy no longer tells where it came from.
    const tariff::FileTable shown = table ? *table : builtInRules(rs);
    L_Name = new QLabel(this);
    L_Name->setObjectName(QStringLiteral("L_Name"));
    // The name and currency come from the user's file; as plain text, any markup in them is shown
    // as written.
    L_Name->setTextFormat(Qt::PlainText);
    // Both values go into one arg call, so a "%2" inside the name is not taken for the currency's
    // place.
    L_Name->setText(table ? QStringLiteral("Tarif in Kraft: %1 (tarife.txt), Währung %2")
                                .arg(table->name, table->currency)
                          : QStringLiteral("Tarif in Kraft: eingebaut"));
    QFont bold = f;
    bold.setBold(true);
    L_Name->setFont(bold);

    L_Hinweis = new QLabel(this);
    L_Hinweis->setObjectName(QStringLiteral("L_Hinweis"));
    L_Hinweis->setTextFormat(Qt::PlainText);
    L_Hinweis->setWordWrap(true);
    L_Hinweis->setText(
        table ? QStringLiteral("Die Regionsnummern im Telefonbuch sind die Plätze der Regionen "
                               "in der Datei (0 für die erste).")
              : QStringLiteral("Eigene Tarife: eine Datei tarife.txt neben die anderen Dateien "
                               "des Programms legen (Aufbau im README; Beispiele in "
                               "/usr/share/doc/dorsval/examples). Die Datei wird beim Start und "
                               "nach jeder Änderung gelesen."));

    G_Regeln = new QTableWidget(this);
    G_Regeln->setObjectName(QStringLiteral("G_Regeln"));
    G_Regeln->setEditTriggers(QAbstractItemView::NoEditTriggers);
    G_Regeln->setSelectionMode(QAbstractItemView::NoSelection);
    G_Regeln->setColumnCount(7);
    G_Regeln->setHorizontalHeaderLabels({QStringLiteral("Nr."), QStringLiteral("Region"),
                                         QStringLiteral("Tage"), QStringLiteral("Zeit"),
                                         QStringLiteral("Sek./Einh."), QStringLiteral("Preis"),
                                         QStringLiteral("Band")});
    G_Regeln->verticalHeader()->setVisible(false);
    // Rows are counted over all regions first, because setItem needs the row to exist: regions
    // with 3 and 2 rules give 5 rows.
    int rows = 0;
    for (const tariff::FileRegion& r : shown.regions)
        rows += int(r.rules.size());
    G_Regeln->setRowCount(rows);
    int row = 0;
    const QChar dec = rs.decimalSeparator;
    for (size_t i = 0; i < shown.regions.size(); ++i) {
        const tariff::FileRegion& r = shown.regions[i];
        // row runs on across regions while k starts again at 0 in each.
        for (size_t k = 0; k < r.rules.size(); ++k, ++row) {
            const tariff::FileRule& rule = r.rules[k];
            // The number and name stand only in a region's first row. The number is the zero-based
            // place that the hint refers to. With a decimal comma, a rule from 28800 to 64800 at
            // price 1200 reads "08:00–18:00" and "0,12".
            const QStringList cells = {k == 0 ? QString::number(i) : QString(),
                                       k == 0 ? r.name : QString(),
                                       rule.days,
                                       tariff::clockText(rule.from) + QStringLiteral("–") +
                                           tariff::clockText(rule.to),
                                       platform::fmt::general3(rule.unitSeconds, 0, dec),
                                       tariff::priceText(rule.price, dec),
                                       rule.band};
            for (int c = 0; c < cells.size(); ++c) {
                auto* item = new QTableWidgetItem(cells[c]);
                // The number, unit length and price columns are aligned right.
                if (c == 0 || c == 4 || c == 5)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                // The grid takes ownership of the item.
                G_Regeln->setItem(row, c, item);
            }
        }
    }
    // Sizing needs the filled cells; the last column then takes the width left over.
    G_Regeln->resizeColumnsToContents();
    G_Regeln->resizeRowsToContents();
    G_Regeln->horizontalHeader()->setStretchLastSection(true);

    B_Bearbeiten = new QPushButton(QStringLiteral("Im &Editor öffnen"), this);
    B_Bearbeiten->setObjectName(QStringLiteral("B_Bearbeiten"));
    B_Bearbeiten->setAutoDefault(true);
    // The click only passes the request on and leaves the dialog open.
    connect(B_Bearbeiten, &QPushButton::clicked, this, &TTarifDlg::editRequested);
    OKBtn = new QPushButton(platform::icon(QStringLiteral(":/glyphs/ok.svg")), QStringLiteral("OK"),
                            this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    // Enter presses OK unless the focus is on the editor button, which is auto-default and then
    // takes the key itself.
    OKBtn->setDefault(true);
    OKBtn->setAutoDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(B_Bearbeiten);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(L_Name);
    layout->addWidget(L_Hinweis);
    layout->addWidget(G_Regeln, 1);
    layout->addLayout(buttons);
    resize(560, 420);
    OKBtn->setFocus();
}

// Depends on the file being there, not on its table being in force: a file rejected for an error
// can still be opened and corrected while the built-in table is shown.
void TTarifDlg::setEditable(bool fileThere) {
    B_Bearbeiten->setEnabled(fileThere);
    B_Bearbeiten->setToolTip(fileThere ? QString()
                                       : QStringLiteral("Es gibt keine Datei tarife.txt."));
}
