/*
 * Puts the given program into the line edit and takes the edited text back on OK, before
 * accepting.
 */
#include "launcher/widgets/optionsdlg.h"

#include "platform/widgets/boundary.h"

#include <QLineEdit>
#include <QPushButton>

TOptionsDlg::TOptionsDlg(QWidget* parent, const QString& editorProgram,
                         platform::MessageBoxes& boxes)
    : platform::EditDialog(parent, QStringLiteral("OptionsDlg"), QStringLiteral("Editor"),
                           QStringLiteral("E_Options")),
      program_(editorProgram) {
    E_Options = edit;
    // The lambda holds boxes by reference, so it must outlive the dialog.
    connect(OKBtn, &QPushButton::clicked, this, [this, &boxes] {
        if (platform::guarded(boxes, [this] { OKBtnClick(); }))
            accept();
    });
    E_Options->setText(program_);
}

void TOptionsDlg::OKBtnClick() {
    // A 300-character entry keeps its first 255; an empty one is stored empty.
    program_ = E_Options->text().left(255);
}
