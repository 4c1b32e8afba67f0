/*
 * Fixed-size information dialog: the constructor builds the child widgets, and the first show
 * fills in the picture and label sizes.
 */
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TAboutBox1 : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox1(QWidget* parent);

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QPushButton* OKButton;

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool laidOut_ = false;
};
