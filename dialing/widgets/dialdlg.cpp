/*
 * Shows the request to take over the call, in a small dialog of fixed size. As built, its OK
 * button only closes the dialog, which therefore ends as rejected, and the result says nothing.
 * offerHangUp() turns that into a real choice by making OK accept and adding a second button that
 * rejects; it is meant to be called once, before the dialog is run.
 */
#include "dialing/widgets/dialdlg.h"
#include "platform/widgets/boundary.h"
#include "platform/widgets/icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {
// Sizes are in pixels, like the fixed geometry of the widgets, so text and boxes keep their
// proportion at any screen resolution.
QFont pixelFont(const QString& family, int px, bool bold = false) {
    QFont f(family);
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}
} // namespace

TDialerDlg::TDialerDlg(platform::MessageBoxes& boxes, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DialerDlg"));
    setWindowTitle(QStringLiteral("wähle"));
    setFont(pixelFont(QStringLiteral("Liberation Sans"), 13));
    setFixedSize(256, 98);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // A text set from outside is shown literally, even if it looks like markup.
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(pixelFont(QStringLiteral("Liberation Serif"), 15, true));
    QPalette pal = Label1->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    Label1->setPalette(pal);
    Label1->setGeometry(11, 32, 190, 17);
    Label1->setText(QStringLiteral("Bitte Gespräch übernehmen!"));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(208, 8, 41, 41);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QString icon = QStringLiteral(":/icons/dorsval.svg");
    // Without the icon resource the label just stays empty.
    if (QFile::exists(icon))
        Image1->setPixmap(QIcon(icon).pixmap(32, 32));

    BitBtn1 = new QPushButton(platform::icon(QStringLiteral(":/glyphs/ok.svg")),
                              QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFont(pixelFont(QStringLiteral("Liberation Serif"), 11));
    BitBtn1->setGeometry(97, 64, 57, 25);
    BitBtn1->setAutoDefault(true);
    BitBtn1->setDefault(true);
    // boxes is captured by reference and must outlive the dialog. offerHangUp() removes this
    // connection by its receiver, so the context object has to stay this.
    connect(BitBtn1, &QPushButton::clicked, this,
            [this, &boxes] { platform::guarded(boxes, [this] { BitBtn1Click(); }); });

    // Centred on the screen; moving it now keeps QDialog from placing it over another window.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Example: on an available area of 1920 x 1080 at the origin the centre is (959, 539), and
        // the 256 x 98 dialog goes to (832, 491).
        QRect r = rect();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

void TDialerDlg::offerHangUp() {
    // The old slot has to go: it would run before accept() and close the dialog as rejected, so OK
    // would count as a hang-up.
    disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    // The OK button moves to make room for two: 56 + 65 ends at 121, Abbruch runs from 135 to 200,
    // and 56 pixels stay free on either side of the 256.
    BitBtn1->setGeometry(56, 64, 65, 25);
    BitBtn2 = new QPushButton(platform::icon(QStringLiteral(":/glyphs/cancel.svg")),
                              QStringLiteral("Abbruch"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setFont(BitBtn1->font());
    BitBtn2->setGeometry(135, 64, 65, 25);
    BitBtn2->setAutoDefault(true);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// The close box ends the modal loop the same way (QDialog's close event rejects).
void TDialerDlg::BitBtn1Click() {
    close();
}
