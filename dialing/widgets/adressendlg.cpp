/*
 * Edits a working copy of ModemInit: the field is filled at construction, and the state changes
 * only on OK. The dialog accepts only if guarded reports success.
 */
#include "dialing/widgets/adressendlg.h"

#include "app/state.h"
#include "platform/widgets/boundary.h"

#include <QLineEdit>
#include <QPushButton>

TAdressenDlg::TAdressenDlg(QWidget* parent, GebuhrState& state, platform::MessageBoxes& boxes)
    : platform::EditDialog(parent, QStringLiteral("AdressenDlg"), QStringLiteral("Initstring"),
                           QStringLiteral("Edit1")),
      st_(state) {
    // Must be set before FormCreate, which writes through it.
    Edit1 = edit;
    connect(OKBtn, &QPushButton::clicked, this, [this, &boxes] {
        if (platform::guarded(boxes, [this] { OKBtnClick(); }))
            accept();
    });
    FormCreate();
}

void TAdressenDlg::FormCreate() {
    Edit1->setText(st_.ModemInit);
}

void TAdressenDlg::OKBtnClick() {
    st_.ModemInit = Edit1->text().left(255);
}
