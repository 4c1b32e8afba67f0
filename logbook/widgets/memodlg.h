#pragma once

#include <QDialog>
#include <QPlainTextEdit>

class QFrame;
class QPushButton;
namespace platform {
class MessageBoxes;
}

// The memo field: word-wrapping, at most 48 typed or pasted characters, Enter swallowed,
// pasted line breaks become blanks, Tab moves the focus.
class MemoEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMax = 48;
    explicit MemoEdit(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* e) override;

private:
    void insertLimited(QString text);
};

// The memo asked after a logged call. Every showing starts empty; after an accepted one
// memoText() is what OK took.
class TMemoDlg : public QDialog {
    Q_OBJECT
public:
    TMemoDlg(QWidget* parent, platform::MessageBoxes& boxes);

    MemoEdit* E_Memo;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QFrame* Bevel1;

    void OKBtnClick();
    void CancelBtnClick();
    // Abbruch, Escape and the close box all end here.
    void reject() override;
    const QString& memoText() const { return text_; }

private:
    platform::MessageBoxes& boxes_;
    QString text_;
};
