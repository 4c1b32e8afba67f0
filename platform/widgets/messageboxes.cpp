/*
 * Each box is built on the heap, run modally with exec() and deleted before the call returns.
 * makeBox() sets what all kinds share, while showOk() and askYesNo() add the buttons and settle
 * what Enter and Escape mean. The RealMessageBoxes methods pick caption and icon, and the two
 * questions reduce the three-valued YesNo to a bool. parent_ is read at each call, so a changed
 * parent counts from the next box on.
 */
#include "platform/widgets/messageboxes.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {

QMessageBox* makeBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                     const QString& text) {
    auto* box = new QMessageBox(parent);
    box->setIcon(icon);
    box->setWindowTitle(caption);
    // Without this QMessageBox guesses the format, and a text containing "<b>" could be shown as
    // markup instead of as written.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    return box;
}

void showOk(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox* box = makeBox(parent, icon, caption, text);
    QPushButton* ok = box->addButton(QStringLiteral("&OK"), QMessageBox::AcceptRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    box->exec();
    delete box;
}

// Neither stands for a box that ended without a press of either button: question() then returns
// false, freeSpaceQuestion() true.
enum class YesNo { Yes, No, Neither };

// escapeIsNo: whether Escape and the close box count as "&Nein" or as "&Ja".
YesNo askYesNo(QWidget* parent, const QString& caption, QMessageBox::Icon icon, const QString& text,
               bool escapeIsNo) {
    QMessageBox* box = makeBox(parent, icon, caption, text);
    QPushButton* yes = box->addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton* no = box->addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    box->setDefaultButton(yes);
    box->setEscapeButton(escapeIsNo ? no : yes);
    box->exec();
    // exec()'s value is a button index; what counts is the button pressed.
    const QAbstractButton* clicked = box->clickedButton();
    // Compared before the delete, because the box owns its buttons; a null clicked matches neither
    // of them.
    const YesNo r = clicked == yes ? YesNo::Yes : clicked == no ? YesNo::No : YesNo::Neither;
    delete box;
    return r;
}

} // namespace

void RealMessageBoxes::notice(const QString& text) {
    showOk(parent_, QMessageBox::Information, QStringLiteral("Information"), text);
}

bool RealMessageBoxes::question(const QString& text) {
    return askYesNo(parent_, QStringLiteral("Bestätigen"), QMessageBox::Question, text, true) ==
           YesNo::Yes;
}

bool RealMessageBoxes::freeSpaceQuestion(const QString& text) {
    // Only a press of "&Nein" ends the program; Escape and the close box go on.
    return askYesNo(parent_, QStringLiteral("Information"), QMessageBox::Information, text,
                    false) != YesNo::No;
}

void RealMessageBoxes::dialerError(const QString& text) {
    showOk(parent_, QMessageBox::Critical, QStringLiteral("Fehler"), text);
}

void RealMessageBoxes::standardError(const QString& text) {
    // The full stop is added here, so "Datei fehlt" is shown as "Datei fehlt."; an empty title_
    // gives an empty caption, since calling it would throw.
    showOk(parent_, QMessageBox::Critical, title_ ? title_() : QString(), text + QLatin1Char('.'));
}

int RealMessageBoxes::execDialog(QDialog* dialog) {
    return dialog->exec();
}

} // namespace platform
