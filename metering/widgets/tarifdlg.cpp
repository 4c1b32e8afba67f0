/*
 * Builds a read-only dialog in one pass through the constructor, from either the caller's table or
 * the built-in one parsed from a bundled text. The chosen table fills the grid in both cases,
 * while the table pointer itself decides the captions, the rules line, the extra columns and the
 * width. The pointer is not kept, so the dialog does not follow later changes of the table. The
 * edit button only emits a signal; opening the editor is left to whoever is connected to it.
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
    // Goes through the same parser as a user's file, so both kinds of table reach the grid in the
    // same form. A text that cannot be opened or parsed yields a default table instead of an
    // error.
    QFile f(QStringLiteral(":/examples/tarife-eingebaut.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    tariff::ParseResult r = tariff::parseTariffFile(f.readAll(), rs);
    return r.table ? *r.table : tariff::FileTable{};
}

constexpr int kCellPrefixes = 8;
constexpr int kTooltipPrefixes = 400;

// The first prefixes of a region, and how many more there are.
QString prefixList(const QStringList& prefixes, int most = kCellPrefixes) {
    // With 11 prefixes and a limit of 8 the first 8 are joined and " … (3 weitere)" follows;
    // exactly 8 are listed without a suffix.
    if (prefixes.size() <= most)
        return prefixes.join(QLatin1Char(' '));
    return prefixes.mid(0, most).join(QLatin1Char(' ')) +
           QStringLiteral(" … (%1 weitere)").arg(prefixes.size() - most);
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

    // A copy, so that the filling code below need not care where the table came from. Tests of the
    // table pointer further down ask whether a file is in force, not whether there are rules.
    const tariff::FileTable shown = table ? *table : builtInRules(rs);
    L_Name = new QLabel(this);
    L_Name->setObjectName(QStringLiteral("L_Name"));
    // The name comes from the user's file; Qt's automatic format detection could otherwise render
    // markup in it.
    L_Name->setTextFormat(Qt::PlainText);
    // Both texts go into one arg() call, which replaces the placeholders together: a "%2" inside
    // the name stays as it is.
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

    const QChar dec = rs.decimalSeparator;
    L_Regeln = new QLabel(this);
    L_Regeln->setObjectName(QStringLiteral("L_Regeln"));
    L_Regeln->setTextFormat(Qt::PlainText);
    L_Regeln->setWordWrap(true);
    // The plan, rounding, fees and own area are spelled out only for a file; without one the label
    // stays empty and is hidden below.
    if (table) {
        QStringList rules;
        switch (table->plan.change) {
        case meter::ChangeRule::Recharge:
            rules << QStringLiteral("Wechsel: neu (das ganze Gespräch zur Regel, die gerade gilt)");
            break;
        case meter::ChangeRule::AtStart:
            rules << QStringLiteral("Wechsel: Beginn (die Regel bei Gesprächsbeginn gilt für "
                                    "das ganze Gespräch)");
            break;
        case meter::ChangeRule::PerStep:
            rules << QStringLiteral("Wechsel: Takt (jeder Schritt zur Regel, die gilt, wenn er "
                                    "beginnt)");
            break;
        }
        rules << (table->plan.rounding == meter::Rounding::Up
                      ? QStringLiteral("Rundung: auf (jedes Gespräch auf den vollen Cent)")
                      : QStringLiteral("Rundung: kaufmännisch"));
        rules << QStringLiteral("Verbindung: %1").arg(tariff::priceText(table->connectionFee, dec))
              << QStringLiteral("Mindestens: %1").arg(tariff::priceText(table->minimum, dec));
        if (!table->ownArea.isEmpty())
            rules << QStringLiteral("Ortsnetz: %1").arg(table->ownArea);
        L_Regeln->setText(rules.join(QStringLiteral(" · ")));
    }
    // A hidden label takes no room in the layout, so the grid moves up under the hint.
    L_Regeln->setVisible(table != nullptr);

    G_Regeln = new QTableWidget(this);
    G_Regeln->setObjectName(QStringLiteral("G_Regeln"));
    G_Regeln->setEditTriggers(QAbstractItemView::NoEditTriggers);
    G_Regeln->setSelectionMode(QAbstractItemView::NoSelection);
    QStringList heads = {QStringLiteral("Nr."),        QStringLiteral("Region"),
                         QStringLiteral("Tage"),       QStringLiteral("Zeit"),
                         QStringLiteral("Sek./Einh."), QStringLiteral("Preis"),
                         QStringLiteral("Band")};
    // A file's regions also bring their fees and prefixes, on each region's first row.
    if (table)
        heads << QStringLiteral("Verbindung") << QStringLiteral("Mindestens")
              << QStringLiteral("Vorwahl");
    G_Regeln->setColumnCount(int(heads.size()));
    G_Regeln->setHorizontalHeaderLabels(heads);
    G_Regeln->verticalHeader()->setVisible(false);
    // The grid has one row per rule, not per region. Regions with 2, 0 and 3 rules give 5 rows,
    // and the third still shows number 2, because the number is its index in the list.
    int rows = 0;
    for (const tariff::FileRegion& r : shown.regions)
        rows += int(r.rules.size());
    // The rows must exist before setItem() is called, as the table does not grow to take an item.
    G_Regeln->setRowCount(rows);
    int row = 0;
    for (size_t i = 0; i < shown.regions.size(); ++i) {
        const tariff::FileRegion& r = shown.regions[i];
        for (size_t k = 0; k < r.rules.size(); ++k, ++row) {
            const tariff::FileRule& rule = r.rules[k];
            // The first step, then the following one after a slash if it is positive: 60 and 1
            // show both numbers, 60 and 0 only the first.
            QString step = platform::fmt::general3(rule.unitSeconds, 0, dec);
            if (rule.nextSeconds > 0)
                step += QLatin1Char('/') + platform::fmt::general3(rule.nextSeconds, 0, dec);
            // The order must match the headings above. Number and name stand only on a region's
            // first row, so blank cells below mean the same region goes on.
            QStringList cells = {k == 0 ? QString::number(i) : QString(),
                                 k == 0 ? r.name : QString(),
                                 rule.days,
                                 tariff::clockText(rule.from) + QStringLiteral("–") +
                                     tariff::clockText(rule.to),
                                 step,
                                 tariff::priceText(rule.price, dec) +
                                     (rule.perMinute ? QStringLiteral("/min") : QString()),
                                 rule.band};
            if (table)
                cells << (k == 0 ? tariff::priceText(r.connectionFee, dec) : QString())
                      << (k == 0 ? tariff::priceText(r.minimum, dec) : QString())
                      << (k == 0 ? prefixList(r.prefixes) : QString());
            for (int c = 0; c < cells.size(); ++c) {
                auto* item = new QTableWidgetItem(cells[c]);
                // Numbers, steps, prices and fees align right. These are fixed column positions,
                // so a column added or moved means changing them here and in the tooltip test; 7
                // and 8 occur only with a file's ten columns.
                if (c == 0 || c == 4 || c == 5 || c == 7 || c == 8)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                // Set on every row of the region, including those whose prefix cell is blank, and
                // with the higher limit so that it can show what the cell cut off.
                if (c == 9 && !r.prefixes.isEmpty())
                    item->setToolTip(prefixList(r.prefixes, kTooltipPrefixes));
                // The table takes ownership of the item.
                G_Regeln->setItem(row, c, item);
            }
        }
    }
    // Sizes are measured from the contents, so this has to follow the filling; the last column
    // then takes up the width left over.
    G_Regeln->resizeColumnsToContents();
    G_Regeln->resizeRowsToContents();
    G_Regeln->horizontalHeader()->setStretchLastSection(true);

    B_Bearbeiten = new QPushButton(QStringLiteral("Im &Editor öffnen"), this);
    B_Bearbeiten->setObjectName(QStringLiteral("B_Bearbeiten"));
    B_Bearbeiten->setAutoDefault(true);
    // Signal to signal: the dialog stays open when the editor is asked for.
    connect(B_Bearbeiten, &QPushButton::clicked, this, &TTarifDlg::editRequested);
    OKBtn = new QPushButton(platform::icon(QStringLiteral(":/glyphs/ok.svg")), QStringLiteral("OK"),
                            this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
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
    layout->addWidget(L_Regeln);
    layout->addWidget(G_Regeln, 1);
    layout->addLayout(buttons);
    // The wider size makes room for the three columns that only a file's table has.
    resize(table ? 760 : 560, 420);
    // Auto-default buttons take over Enter when they have the focus, so the focus starts on OK and
    // Enter closes the dialog.
    OKBtn->setFocus();
}

void TTarifDlg::setEditable(bool fileThere) {
    // The button is enabled until this is called; when it is disabled, the tooltip gives the
    // reason.
    B_Bearbeiten->setEnabled(fileThere);
    B_Bearbeiten->setToolTip(fileThere ? QString()
                                       : QStringLiteral("Es gibt keine Datei tarife.txt."));
}
