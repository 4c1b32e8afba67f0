#pragma once

#include <QDialog>

class QFrame;
class QLineEdit;
class QPushButton;

namespace platform {

// A small fixed dialog with one framed edit field, "OK" (the default) and "Abbruch".
class EditDialog : public QDialog {
    Q_OBJECT
public:
    EditDialog(QWidget* parent, const QString& objectName, const QString& caption,
               const QString& editName);

    QFrame* Bevel1;
    QLineEdit* edit;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

} // namespace platform
