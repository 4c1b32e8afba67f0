#include "logbook/widgets/memodlg.h"
#include "platform/textfit.h"
#include "platform/widgets/boundary.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/windowplace.h"

#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>

MemoEdit::MemoEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
}

namespace {

// Whether the plain text edit would insert the key's text: the same test as Qt's own, so
// that every key that adds text (AltGr letters, format characters, surrogate pairs) goes
// through the limit.
bool insertsText(const QKeyEvent* e) {
    const QString t = e->text();
    if (t.isEmpty())
        return false;
    const QChar c = t.at(0);
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
           (c.isHighSurrogate() && t.size() > 1 && t.at(1).isLowSurrogate());
}

} // namespace

void MemoEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    if (insertsText(e)) {
        insertLimited(e->text());
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::Paste)) {
        paste();
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void MemoEdit::insertFromMimeData(const QMimeData* source) {
    if (source && source->hasText())
        insertLimited(source->text());
}

void MemoEdit::inputMethodEvent(QInputMethodEvent* e) {
    if (!e->commitString().isEmpty())
        insertLimited(e->commitString());
    e->accept();
}

void MemoEdit::insertLimited(QString text) {
    // Every kind of line break becomes one blank: a memo is one line of the logbook.
    text.replace(QRegularExpression(QStringLiteral("\r\n|[\n\v\f\r\\x{85}\\x{2028}\\x{2029}]")),
                 QStringLiteral(" "));
    // The limit counts characters (code points) and cuts only between whole characters.
    const QTextCursor c = textCursor();
    const QString all = toPlainText();
    const QStringView head = QStringView(all).left(c.selectionStart());
    const qsizetype kept =
        platform::codePoints(head) + platform::codePoints(QStringView(all).mid(c.selectionEnd()));
    const qsizetype room = qMax<qsizetype>(0, kMax - kept);
    if (platform::codePoints(text) > room)
        text = platform::fitInsertion(head, text, room);
    if (!text.isEmpty() || c.hasSelection())
        insertPlainText(text);
}

TMemoDlg::TMemoDlg(QWidget* parent, platform::MessageBoxes& boxes)
    : QDialog(parent), boxes_(boxes) {
    setObjectName(QStringLiteral("MemoDlg"));
    setWindowTitle(QStringLiteral("Memo"));
    setFixedSize(218, 118);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Opens centred on the screen, not over the main window.
    platform::centreOnScreen(this);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(8, 8, 202, 62);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

    E_Memo = new MemoEdit(this);
    E_Memo->setObjectName(QStringLiteral("E_Memo"));
    E_Memo->setGeometry(14, 14, 190, 50);

    OKBtn = new QPushButton(platform::icon(QStringLiteral(":/glyphs/ok.svg")), QStringLiteral("OK"),
                            this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(24, 80, 77, 27);
    CancelBtn = new QPushButton(platform::icon(QStringLiteral(":/glyphs/cancel.svg")),
                                QStringLiteral("Abbruch"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(117, 80, 77, 27);
    // Neither is the default: E_Memo swallows Enter.
    OKBtn->setAutoDefault(true);
    CancelBtn->setAutoDefault(true);
    OKBtn->setDefault(false);
    CancelBtn->setDefault(false);

    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (platform::guarded(boxes_, [this] { OKBtnClick(); }))
            accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &TMemoDlg::reject);
    setTabOrder(E_Memo, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    E_Memo->setFocus();
}

void TMemoDlg::OKBtnClick() {
    text_ = E_Memo->toPlainText().left(255);
    E_Memo->clear();
    E_Memo->setFocus();
}

void TMemoDlg::CancelBtnClick() {
    E_Memo->clear();
    E_Memo->setFocus();
}

void TMemoDlg::reject() {
    // The dialog closes even when the handler failed: Escape and the close box must work.
    platform::guarded(boxes_, [this] { CancelBtnClick(); });
    QDialog::reject();
}
