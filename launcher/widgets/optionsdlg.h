#pragma once

#include "platform/widgets/editdialog.h"

namespace platform {
class MessageBoxes;
}

// The "Editor" dialog: edits the program that shows the logbook. It shows the program it was
// made with; after an accepted showing editorProgram() is what OK took.
class TOptionsDlg : public platform::EditDialog {
    Q_OBJECT
public:
    TOptionsDlg(QWidget* parent, const QString& editorProgram, platform::MessageBoxes& boxes);
    QLineEdit* E_Options;
    void OKBtnClick();
    const QString& editorProgram() const { return program_; }

private:
    QString program_;
};
