#pragma once

#include "platform/widgets/editdialog.h"

namespace platform {
class MessageBoxes;
}

// The "Initstring" dialog: edits the modem init string. It shows the string it was made with;
// after an accepted showing initString() is what OK took.
class TAdressenDlg : public platform::EditDialog {
    Q_OBJECT
public:
    TAdressenDlg(QWidget* parent, const QString& initString, platform::MessageBoxes& boxes);
    QLineEdit* Edit1;
    void FormCreate();
    void OKBtnClick();
    const QString& initString() const { return init_; }

private:
    QString init_;
};
