#pragma once

#include "platform/widgets/editdialog.h"

struct GebuhrState;
namespace platform {
class MessageBoxes;
}

// The "Editor" dialog: edits the program that shows the logbook.
class TOptionsDlg : public platform::EditDialog {
    Q_OBJECT
public:
    TOptionsDlg(QWidget* parent, GebuhrState& state, platform::MessageBoxes& boxes);
    QLineEdit* E_Options;
    void OKBtnClick();

private:
    GebuhrState& st_;
};
