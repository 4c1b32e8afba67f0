#pragma once

#include "metering/tarifffile.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

// "Optionen > Tarif…": which table is in force, its rules for the whole file (change rule,
// rounding, fees, own area), its regions and rules read-only with their steps, prices, fees
// and prefixes, and a button that opens tarife.txt in the editor.
class TTarifDlg : public QDialog {
    Q_OBJECT
public:
    // table: the file's table in force, or null for the built-in one.
    TTarifDlg(QWidget* parent, const tariff::FileTable* table,
              const platform::RegionalSettings& rs);

    void setEditable(bool fileThere);

    QLabel* L_Name;
    QLabel* L_Hinweis;
    QLabel* L_Regeln; // the file's change rule, rounding, fees and own area
    QTableWidget* G_Regeln;
    QPushButton* B_Bearbeiten;
    QPushButton* OKBtn;

signals:
    void editRequested();
};
