#pragma once

#include <QString>
#include <functional>

class QDialog;

// Answers to the program's own dialogs as a user gives them, for FakeBoxes::expectDialog.

// The memo dialog: shown, E_Memo filled, OK pressed.
std::function<int(QDialog*)> memoOk(const QString& memo);

// Closes the take-over dialog by its OK button from inside its real modal loop; label, if
// given, gets the text it showed.
int takeOverByOk(QDialog* d, QString* label = nullptr);
