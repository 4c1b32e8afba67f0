#pragma once

#include "platform/widgets/editdialog.h"

struct GebuhrState;
namespace platform {
class MessageBoxes;
}

// The "Initstring" dialog: edits the modem init string.
class TAdressenDlg : public platform::EditDialog {
    Q_OBJECT
public:
    TAdressenDlg(QWidget* parent, GebuhrState& state, platform::MessageBoxes& boxes);
    QLineEdit* Edit1;
    void FormCreate();
    void OKBtnClick();

private:
    GebuhrState& st_;
};
