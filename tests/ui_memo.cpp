// The call memo on the real main window: prompting, the memo button, the dialog's answers
// and the memo field's limits, driven through the real memo dialog.
#include "support/appfixture.h"
#include "support/testdata.h"

#include "logbook/widgets/memodlg.h"
#include "phonebook/widgets/comboboxes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

namespace {

// The record of a 5-second call from 10:00:00, stopped at once.
const QByteArray kRecord =
    "16.12.2026 10:00:00  10:00:05  00:00:05     1    0,12            0711\r\n";
const QByteArray kName = "Werkstatt          "; // "%-19s"

// Types text key by key, as a keyboard with any letters would (QTest's own clicks take
// ASCII only).
void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Shows the memo dialog as the user sees it and lets act answer it. The dialog must be
// closed afterwards; its result is what the window gets.
std::function<int(QDialog*)> onMemo(std::function<void(TMemoDlg*)> act) {
    return [act = std::move(act)](QDialog* d) {
        auto* m = qobject_cast<TMemoDlg*>(d);
        EXPECT_NE(m, nullptr) << d->objectName().toStdString();
        if (!m)
            return int(QDialog::Rejected);
        EXPECT_EQ(m->objectName(), QStringLiteral("MemoDlg"));
        m->show();
        // Every showing starts empty, with the focus in the memo field.
        EXPECT_EQ(m->E_Memo->toPlainText(), QString());
        EXPECT_EQ(m->focusWidget(), m->E_Memo);
        act(m);
        if (m->isVisible()) {
            ADD_FAILURE() << "the memo dialog is still open";
            m->hide();
        }
        return m->result();
    };
}

std::function<int(QDialog*)> typeAndOk(const QString& text) {
    return onMemo([text](TMemoDlg* m) {
        typeText(m->E_Memo, text);
        m->OKBtn->click();
    });
}

} // namespace

class MemoTest : public AppFixture {
protected:
    TF_Gebuhr* startNow() {
        clock.set(wednesdayAt(10, 0, 0));
        TF_Gebuhr* w = start();
        EXPECT_NE(w, nullptr);
        return w;
    }
    void startCall() {
        window()->E_Nummer->setText(QStringLiteral("0711"));
        window()->C_Adressen->setText(QStringLiteral("Werkstatt"));
        click("B_Start");
        callStart_ = clock.now();
    }
    // Runs the call to 5 seconds and stops it.
    void stopAt5s() {
        advance(5000 - callStart_.msecsTo(clock.now()));
        click("B_Start");
    }
    QByteArray body() const {
        const QByteArray all = readFile("logbuch.txt");
        EXPECT_TRUE(all.startsWith(kLogbookHeader)) << all.toStdString();
        return all.mid(kLogbookHeader.size());
    }
    void clearLog() { writeFile("logbuch.txt", kLogbookHeader); }
    QDateTime callStart_;
};

// ---- When the memo is asked for ---------------------------------------------------------

struct FlowCase {
    const char* name;
    bool prompting;  // M_Memo checked
    bool logbook;    // "Log&buch" checked at Start
    bool memoButton; // B_Memo pressed during the call
    bool dialog;     // asked at Stop
    bool record;
};
void PrintTo(const FlowCase& c, std::ostream* os) {
    *os << c.name;
}

class MemoFlow : public MemoTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(MemoFlow, DialogRecordAndMemo) {
    const FlowCase& c = GetParam();
    TF_Gebuhr* w = startNow();
    ASSERT_NE(w, nullptr);
    if (c.prompting)
        trigger("M_Memo");
    EXPECT_EQ(w->M_Memo->isChecked(), c.prompting);
    EXPECT_EQ(settingsfile::text(w->state().MemoOn), QLatin1String(c.prompting ? "true" : "false"));
    if (!c.logbook)
        w->C_Logbuch->click();
    startCall();
    // Prompting and logging both on: the button has nothing to add.
    EXPECT_EQ(w->B_Memo->isEnabled(), !c.prompting || !c.logbook);
    advance(1000);
    if (c.memoButton) {
        click("B_Memo");
        EXPECT_FALSE(w->B_Memo->isEnabled());
        EXPECT_EQ(settingsfile::text(w->state().MemoOn), QStringLiteral("true"));
        EXPECT_EQ(w->M_Memo->isChecked(), c.prompting); // the menu item stays as it was
    }
    if (c.dialog)
        boxes.expectDialog(typeAndOk(QStringLiteral("Termin")));
    stopAt5s();
    EXPECT_FALSE(w->B_Memo->isEnabled());
    EXPECT_EQ(boxes.shown().size(), c.dialog ? 1 : 0);
    QByteArray expected;
    if (c.record)
        expected = kRecord + (c.dialog ? kName + "  Termin\r\n" : QByteArray());
    EXPECT_EQ(body(), expected);
    EXPECT_DOUBLE_EQ(w->state().TotalDM, 0.12); // charged whether logged or not
}

INSTANTIATE_TEST_SUITE_P(
    Logbook, MemoFlow,
    ::testing::Values(FlowCase{"PromptingOn", true, true, false, true, true},
                      FlowCase{"PromptingOnUnlogged", true, false, false, false, false},
                      FlowCase{"PromptingOnUnloggedWithButton", true, false, true, true, true},
                      FlowCase{"PromptingOff", false, true, false, false, true},
                      FlowCase{"PromptingOffWithButton", false, true, true, true, true},
                      FlowCase{"PromptingOffUnlogged", false, false, false, false, false},
                      FlowCase{"PromptingOffUnloggedWithButton", false, false, true, true, true}),
    [](const ::testing::TestParamInfo<FlowCase>& i) { return std::string(i.param.name); });

// The button asks for this call only; its "true" lasts until the next Start, and Ende saves
// it, so the next run prompts.
TEST_F(MemoTest, MemoButtonLastsOneCallButIsSavedAtEnde) {
    TF_Gebuhr* w = startNow();
    startCall();
    click("B_Memo");
    boxes.expectDialog(typeAndOk(QStringLiteral("einmal")));
    stopAt5s();
    EXPECT_EQ(settingsfile::text(w->state().MemoOn), QStringLiteral("true"));
    startCall();
    EXPECT_EQ(settingsfile::text(w->state().MemoOn), QStringLiteral("false"));
    EXPECT_TRUE(w->B_Memo->isEnabled());
    stopAt5s(); // no dialog
    EXPECT_EQ(body(),
              kRecord + kName + "  einmal\r\n" +
                  "16.12.2026 10:00:05  10:00:10  00:00:05     1    0,12            0711\r\n");

    startCall();
    click("B_Memo");
    boxes.expectDialog(typeAndOk(QStringLiteral("x")));
    stopAt5s();
    click("B_Ende");
    EXPECT_TRUE(readFile("dorsval.ini").endsWith("\r\ntrue\r\n"));
    stop();
    w = start();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->M_Memo->isChecked());
    EXPECT_EQ(settingsfile::text(w->state().MemoOn), QStringLiteral("true"));
    // And the menu item turns it off again.
    trigger("M_Memo");
    EXPECT_FALSE(w->M_Memo->isChecked());
    EXPECT_EQ(settingsfile::text(w->state().MemoOn), QStringLiteral("false"));
}

// ---- The dialog's answers -----------------------------------------------------------------

struct AnswerCase {
    const char* name;
    std::function<void(TMemoDlg*)> answer;
    QByteArray memoLine; // empty: none
    GebuhrState::Answer memoAnswer;
    const char* memoText; // afterwards
};
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

// One window answers the dialog in turn; each showing must start empty, and MemoText changes
// only on OK.
TEST_F(MemoTest, AnswersOfTheDialog) {
    const auto typed = [](TMemoDlg* m) { typeText(m->E_Memo, QStringLiteral("verworfen")); };
    const AnswerCase cases[] = {
        {"OK",
         [](TMemoDlg* m) {
             typeText(m->E_Memo, QStringLiteral("Termin verschoben"));
             m->OKBtn->click();
         },
         kName + "  Termin verschoben", GebuhrState::Answer::Yes, "Termin verschoben"},
        {"Abbruch",
         [&](TMemoDlg* m) {
             typed(m);
             m->CancelBtn->click();
         },
         {},
         GebuhrState::Answer::No,
         "Termin verschoben"},
        {"Escape",
         [&](TMemoDlg* m) {
             typed(m);
             QTest::keyClick(m->E_Memo, Qt::Key_Escape);
         },
         {},
         GebuhrState::Answer::No,
         "Termin verschoben"},
        {"CloseBox",
         [&](TMemoDlg* m) {
             typed(m);
             m->close();
         },
         {},
         GebuhrState::Answer::No,
         "Termin verschoben"},
        // An empty memo is a memo: the padded name and two blanks.
        {"OKEmpty", [](TMemoDlg* m) { m->OKBtn->click(); }, kName + "  ", GebuhrState::Answer::Yes,
         ""},
    };
    TF_Gebuhr* w = startNow();
    trigger("M_Memo");
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        clock.set(wednesdayAt(10, 0, 0));
        startCall();
        boxes.expectDialog(onMemo(c.answer));
        stopAt5s();
        EXPECT_EQ(body(), kRecord + (c.memoLine.isNull() ? QByteArray() : c.memoLine + "\r\n"));
        EXPECT_EQ(w->state().MemoAnswer, c.memoAnswer);
        EXPECT_EQ(w->state().MemoText, QLatin1String(c.memoText));
        EXPECT_EQ(w->MemoDlg->E_Memo->toPlainText(), QString());
        EXPECT_FALSE(w->MemoDlg->isVisible());
    }
}

// The end time is the moment the dialog closed; the meter stood still meanwhile.
TEST_F(MemoTest, EndTimeIsWhenTheDialogClosed) {
    TF_Gebuhr* w = startNow();
    trigger("M_Memo");
    startCall();
    advance(5000);
    boxes.expectDialog(onMemo([&](TMemoDlg* m) {
        advance(60 * 1000);
        EXPECT_FALSE(w->Zeit1->isActive());
        EXPECT_EQ(text("L_Zeit"), QStringLiteral("00:00:05"));
        typeText(m->E_Memo, QStringLiteral("lange überlegt"));
        m->OKBtn->click();
    }));
    click("B_Start");
    EXPECT_EQ(body(), "16.12.2026 10:00:00  10:01:05  00:00:05     1    0,12            0711\r\n" +
                          kName +
                          "  lange \xfc"
                          "berlegt\r\n");
}

// ---- The memo field --------------------------------------------------------------------------

// Typing and pasting stop at 48 characters, pasted line breaks become blanks, Enter neither
// breaks the line nor closes the dialog, deleting always works.
TEST_F(MemoTest, FieldKeepsAtMost48CharactersOnOneLine) {
    TF_Gebuhr* w = startNow();
    trigger("M_Memo");
    startCall();
    const QString forty = QStringLiteral("0123456789").repeated(4);
    boxes.expectDialog(onMemo([&](TMemoDlg* m) {
        MemoEdit* e = m->E_Memo;
        typeText(e, forty);
        QTest::keyClick(e, Qt::Key_Return);
        QTest::keyClick(e, Qt::Key_Enter);
        EXPECT_TRUE(m->isVisible());
        EXPECT_EQ(e->toPlainText(), forty);
        QGuiApplication::clipboard()->setText(QStringLiteral("a\r\nb\nc\rdefghijkl"));
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(e->toPlainText(), forty + QStringLiteral("a b c de"));
        typeText(e, QStringLiteral("xyz"));
        EXPECT_EQ(e->toPlainText().size(), 48);
        // Full: a deletion makes room for one more. The limit counts characters: an emoji
        // (two UTF-16 units) is one of the 48.
        QTest::keyClick(e, Qt::Key_Backspace);
        const QString grin = QStringLiteral("\U0001F600");
        QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, grin, Qt::NoModifier);
        EXPECT_EQ(e->toPlainText(), forty + QStringLiteral("a b c d") + grin);
        typeText(e, QStringLiteral("XY"));
        EXPECT_EQ(e->toPlainText(), forty + QStringLiteral("a b c d") + grin);
        // Full: letters typed with Alt or AltGr held are cut too.
        for (auto mods : {Qt::KeyboardModifiers(Qt::AltModifier),
                          Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier),
                          Qt::KeyboardModifiers(Qt::GroupSwitchModifier)})
            QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QStringLiteral("@"), mods);
        EXPECT_EQ(e->toPlainText(), forty + QStringLiteral("a b c d") + grin);
        // 48 emoji fit; a 49th, or a flag of two code points in the last place, does not.
        e->selectAll();
        QGuiApplication::clipboard()->setText(grin.repeated(49));
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(e->toPlainText(), grin.repeated(48));
        QTest::keyClick(e, Qt::Key_Backspace);
        QGuiApplication::clipboard()->setText(QStringLiteral("\U0001F1E9\U0001F1EA"));
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(e->toPlainText(), grin.repeated(47));
        // Paragraph and line separators are line breaks too.
        e->selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("p\u2029q\u2028r\r\n"));
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(e->toPlainText(), QStringLiteral("p q r "));
        EXPECT_EQ(e->document()->blockCount(), 1);
        // A selection is replaced by as much as fits in its place.
        e->selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("Z").repeated(60));
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(e->toPlainText(), QStringLiteral("Z").repeated(48));
        m->OKBtn->click();
    }));
    stopAt5s();
    EXPECT_EQ(w->state().MemoText, QStringLiteral("Z").repeated(48));
    EXPECT_EQ(body(), kRecord + kName + "  " + QByteArray(48, 'Z') + "\r\n");
}
