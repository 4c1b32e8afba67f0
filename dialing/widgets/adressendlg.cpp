/*
 * Lets the user edit one string in a single field; init_ takes the new text only in OKBtnClick().
 */
#include "dialing/widgets/adressendlg.h"

#include "platform/widgets/boundary.h"

#include <QLineEdit>
#include <QPushButton>

TAdressenDlg::TAdressenDlg(QWidget* parent, const QString& initString,
                           platform::MessageBoxes& boxes)
    : platform::EditDialog(parent, QStringLiteral("AdressenDlg"), QStringLiteral("Initstring"),
                           QStringLiteral("Edit1")),
      init_(initString) {
    Edit1 = edit;
    // boxes is captured by reference, so it must outlive the dialog. When guarded() returns false
    // the dialog is not accepted.
    connect(OKBtn, &QPushButton::clicked, this, [this, &boxes] {
        if (platform::guarded(boxes, [this] { OKBtnClick(); }))
            accept();
    });
    FormCreate();
}

void TAdressenDlg::FormCreate() {
    Edit1->setText(init_);
}

void TAdressenDlg::OKBtnClick() {
    // Longer text is cut without notice.
    init_ = Edit1->text().left(255);
}
