#include "app/aboutbox.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/windowplace.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

TAboutBox1::TAboutBox1(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox1"));
    setWindowTitle(QStringLiteral("Infos"));
    setFixedSize(298, 213);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Opens centred on the screen, not over the main window.
    platform::centreOnScreen(this);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 281, 161);
    // Raised inner, lowered outer bevel: an etched frame of two one-pixel lines.
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setMidLineWidth(0);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(24, 16, 33, 33);

    auto boldFont = [](int px) {
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPixelSize(px);
        f.setBold(true);
        return f;
    };
    ProductName = new QLabel(QStringLiteral("Dorsval"), Panel1);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    ProductName->setTextFormat(Qt::PlainText);
    ProductName->setFont(boldFont(19));
    ProductName->move(96, 16);

    Version = new QLabel(QStringLiteral("Version 1.1"), Panel1);
    Version->setObjectName(QStringLiteral("Version"));
    Version->setTextFormat(Qt::PlainText);
    Version->setFont(boldFont(11));
    Version->move(108, 40);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(111, 178, 77, 27);
    OKButton->setIcon(platform::icon(QStringLiteral(":/glyphs/ok.svg")));
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    OKButton->setFocus();
}

// The box is made with the window but seldom opened: its picture and the sizes of its texts
// (a font of its own) wait until it is first shown.
void TAboutBox1::showEvent(QShowEvent* e) {
    if (!laidOut_) {
        laidOut_ = true;
        ProgramIcon->setPixmap(platform::programIcon().pixmap(33, 33));
        ProductName->adjustSize();
        Version->adjustSize();
    }
    QDialog::showEvent(e);
}
