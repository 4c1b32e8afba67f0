// The real message-box module: caption, icon and buttons of each kind, and what Escape,
// the close box and each button answer.
#include "platform/widgets/messageboxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Drives the real message boxes, whose calls block until they are answered. Each test first arms
// answerNextBox with an answer and a Seen record, then opens a box. The armed timer fires inside
// the box's own event loop, copies what the box shows into the record and closes it. Only then
// does the call return, so the test can check both the result and the record.
struct Seen {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    Qt::TextFormat format = Qt::AutoText;
};

// Escape and CloseBox reach the box as events; the other three click the button with that label.
enum class Answer { Escape, CloseBox, Ja, Nein, Ok };

// Polls for the box every 10 ms, records it and answers it; fails when none appears.
void answerNextBox(Answer answer, Seen* seen) {
    // Timer and counter live on the heap because this function returns before the box opens. The
    // lambda copies the pointers, so the Seen record must outlive the box call.
    auto* timer = new QTimer;
    auto* waited = new int(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                box = b;
        if (!box) {
            // 300 empty polls at 10 ms give the box about 3 seconds; the 301st fails the test.
            if (++*waited > 300) {
                ADD_FAILURE() << "no message box appeared";
                timer->stop();
                timer->deleteLater();
                delete waited;
            }
            return;
        }
        // Stopped before answering, so no later tick can answer a second box. deleteLater is
        // needed because this code runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        delete waited;
        // Everything is read before the answer, since answering closes the box.
        seen->caption = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->format = box->textFormat();
        for (QAbstractButton* b : box->buttons())
            seen->buttons << b->text();
        // The label must match exactly, with its ampersand; if no button has it, nothing is
        // pressed and the box stays open.
        auto press = [box](const char* text) {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QLatin1String(text))
                    b->click();
        };
        switch (answer) {
        case Answer::Escape: {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &esc);
            break;
        }
        case Answer::CloseBox: {
            QCloseEvent close;
            QApplication::sendEvent(box, &close);
            break;
        }
        case Answer::Ja:
            press("&Ja");
            break;
        case Answer::Nein:
            press("&Nein");
            break;
        case Answer::Ok:
            press("&OK");
            break;
        }
    });
    timer->start();
}

} // namespace

TEST(RealMessageBoxes, EachKindHasItsCaptionIconAndButtons) {
    // The callback supplies the caption of standardError alone; the other kinds have fixed
    // captions.
    platform::RealMessageBoxes boxes([] { return QStringLiteral("00:01:30, 0,24"); });
    Seen s;
    answerNextBox(Answer::Ok, &s);
    // The tags check that the text is shown literally, not as rich text.
    boxes.notice(QStringLiteral("<b>Hinweis</b>"));
    EXPECT_EQ(s.caption, QStringLiteral("Information"));
    EXPECT_EQ(s.icon, QMessageBox::Information);
    EXPECT_EQ(s.buttons, QStringList{QStringLiteral("&OK")});
    EXPECT_EQ(s.format, Qt::PlainText);

    // Button labels are appended, so without this reset the list would hold "&OK" twice.
    s = {};
    answerNextBox(Answer::Ok, &s);
    boxes.dialerError(QStringLiteral("Unable to open COM2"));
    EXPECT_EQ(s.caption, QStringLiteral("Fehler"));
    EXPECT_EQ(s.icon, QMessageBox::Critical);
    EXPECT_EQ(s.buttons, QStringList{QStringLiteral("&OK")});

    s = {};
    answerNextBox(Answer::Escape, &s);
    // Passed without a full stop; the box adds one.
    boxes.standardError(QStringLiteral("Datei nicht gefunden"));
    EXPECT_EQ(s.caption, QStringLiteral("00:01:30, 0,24"));
    EXPECT_EQ(s.text, QStringLiteral("Datei nicht gefunden."));
    EXPECT_EQ(s.icon, QMessageBox::Critical);
    EXPECT_EQ(s.buttons, QStringList{QStringLiteral("&OK")});
}

// Escape and the close box count as no here, so dismissing the question never confirms it.
TEST(RealMessageBoxes, OnlyJaIsYesToAQuestion) {
    platform::RealMessageBoxes boxes([] { return QString(); });
    struct Case {
        Answer answer;
        bool yes;
    };
    for (Case c : {Case{Answer::Ja, true}, Case{Answer::Nein, false}, Case{Answer::Escape, false},
                   Case{Answer::CloseBox, false}}) {
        Seen s;
        answerNextBox(c.answer, &s);
        EXPECT_EQ(boxes.question(QStringLiteral("Logbuch löschen?")), c.yes) << int(c.answer);
        EXPECT_EQ(s.caption, QStringLiteral("Bestätigen"));
        EXPECT_EQ(s.icon, QMessageBox::Question);
        EXPECT_EQ(s.buttons, (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein")}));
    }
}

// The reverse of the plain question: dismissing the box means going on, and only an explicit Nein
// returns false.
TEST(RealMessageBoxes, OnlyNeinEndsAtTheFreeSpaceQuestion) {
    platform::RealMessageBoxes boxes([] { return QString(); });
    struct Case {
        Answer answer;
        bool goOn;
    };
    for (Case c : {Case{Answer::Ja, true}, Case{Answer::Nein, false}, Case{Answer::Escape, true},
                   Case{Answer::CloseBox, true}}) {
        // A fresh record for each case, as the labels accumulate.
        Seen s;
        answerNextBox(c.answer, &s);
        EXPECT_EQ(boxes.freeSpaceQuestion(QStringLiteral("Sie verfügen nur über 3 KB")), c.goOn)
            << int(c.answer);
        EXPECT_EQ(s.caption, QStringLiteral("Information"));
        EXPECT_EQ(s.icon, QMessageBox::Information);
        EXPECT_EQ(s.buttons, (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein")}));
    }
}
