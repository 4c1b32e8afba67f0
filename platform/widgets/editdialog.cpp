/*
 * Lays out a small dialog at fixed pixel positions: a sunken frame around one line edit, two
 * buttons below. The constructor does all the work, and the widgets are children that the dialog
 * deletes. Cancel is connected to reject() here, while OK is left unconnected, so the code using
 * the dialog decides what accepting does.
 */
#include "platform/widgets/editdialog.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/windowplace.h"

#include "platform/widgets/lengthlimit.h"

#include <QFrame>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>

namespace platform {

EditDialog::EditDialog(QWidget* parent, const QString& objectName, const QString& caption,
                       const QString& editName)
    : QDialog(parent) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setFixedSize(287, 143);
    // Replaces the whole set of flags, so Qt::Dialog has to be named again.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Opens centred on the screen, not over the main window.
    platform::centreOnScreen(this);
    // Sized in pixels, like the geometry below, so text and boxes keep their proportions; the
    // child widgets inherit it.
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(11);
    f.setBold(true);
    setFont(f);

    // Made before the edit: later siblings are stacked on top, so the frame does not cover the
    // field.
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(8, 8, 265, 73);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

    edit = new QLineEdit(this);
    edit->setObjectName(editName);
    edit->setGeometry(24, 32, 233, 20);
    cutPastedLines(edit);

    OKBtn = new QPushButton(platform::icon(QStringLiteral(":/glyphs/ok.svg")), QStringLiteral("OK"),
                            this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(56, 100, 77, 27);
    OKBtn->setDefault(true);
    OKBtn->setAutoDefault(true);

    CancelBtn = new QPushButton(platform::icon(QStringLiteral(":/glyphs/cancel.svg")),
                                QStringLiteral("Abbruch"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(148, 100, 77, 27);
    // While this button has the focus, Enter presses it instead of OK.
    CancelBtn->setAutoDefault(true);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(edit, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    edit->setFocus();
}

} // namespace platform
