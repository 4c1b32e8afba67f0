/*
 * Shows the logbook program's name from the shared GebuhrState in a line edit and writes it back
 * there on OK.
 */
#include "launcher/widgets/optionsdlg.h"

#include "app/state.h"
#include "platform/widgets/boundary.h"

#include <QLineEdit>
#include <QPushButton>

TOptionsDlg::TOptionsDlg(QWidget* parent, GebuhrState& state, platform::MessageBoxes& boxes)
    : platform::EditDialog(parent, QStringLiteral("OptionsDlg"), QStringLiteral("Editor"),
                           QStringLiteral("E_Options")),
      st_(state) {
    E_Options = edit;
    connect(OKBtn, &QPushButton::clicked, this, [this, &boxes] {
        // The dialog stays open when guarded() returns false.
        if (platform::guarded(boxes, [this] { OKBtnClick(); }))
            accept();
    });
    E_Options->setText(st_.EditorProgram);
}

void TOptionsDlg::OKBtnClick() {
    // Longer input is cut to 255 characters.
    st_.EditorProgram = E_Options->text().left(255);
}
