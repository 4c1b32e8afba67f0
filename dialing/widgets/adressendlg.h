#pragma once

#include "platform/widgets/editdialog.h"

struct GebuhrState;

// The "Initstring" dialog: edits the modem init string.
class TAdressenDlg : public platform::EditDialog {
    Q_OBJECT
public:
    TAdressenDlg(QWidget* parent, GebuhrState& state);
    QLineEdit* Edit1;
    void FormCreate();
    void OKBtnClick();

private:
    GebuhrState& st_;
};
