/*
 * Plays the program's message boxes from a first-in, first-out queue of answers. The expect
 * functions fill it; each box the program opens records what it would show and then calls take(),
 * which checks the kind and hands back the answer. Order matters across kinds: a notice queued
 * before a question must also be opened before it.
 */
#include "support/fakeboxes.h"

#include <QDialog>
#include <gtest/gtest.h>

namespace {
const char* kindName(FakeBoxes::Kind k) {
    switch (k) {
    case FakeBoxes::Notice:
        return "notice";
    case FakeBoxes::Question:
        return "question";
    case FakeBoxes::FreeSpace:
        return "free-space question";
    case FakeBoxes::DialerError:
        return "dialer error";
    case FakeBoxes::StandardError:
        return "standard error";
    case FakeBoxes::Dialog:
        return "dialog";
    }
    return "?";
}
} // namespace

FakeBoxes::~FakeBoxes() {
    // An answer left over means a box the test expected never came, so that fails the test too.
    EXPECT_TRUE(answers_.empty()) << answers_.size() << " queued answer(s) never used";
}

void FakeBoxes::expectNotice(std::function<void()> during) {
    answers_.push_back({Notice, true, std::move(during), {}});
}
void FakeBoxes::expectQuestion(bool yes, std::function<void()> during) {
    answers_.push_back({Question, yes, std::move(during), {}});
}
void FakeBoxes::expectFreeSpace(bool goOn, std::function<void()> during) {
    answers_.push_back({FreeSpace, goOn, std::move(during), {}});
}
void FakeBoxes::expectDialerError(std::function<void()> during) {
    answers_.push_back({DialerError, true, std::move(during), {}});
}
void FakeBoxes::expectStandardError(std::function<void()> during) {
    answers_.push_back({StandardError, true, std::move(during), {}});
}
void FakeBoxes::expectDialog(std::function<int(QDialog*)> action) {
    answers_.push_back({Dialog, true, {}, std::move(action)});
}

QStringList FakeBoxes::texts() const {
    QStringList out;
    for (const Shown& s : shown_)
        out << s.text;
    return out;
}

FakeBoxes::Answer FakeBoxes::take(Kind kind, const QString& text) {
    if (answers_.empty()) {
        ADD_FAILURE() << "unexpected " << kindName(kind) << ": " << text.toStdString();
        // With nothing queued the box is answered no, so the program can go on after the reported
        // failure.
        return {kind, false, {}, {}};
    }
    Answer a = std::move(answers_.front());
    // Removed before during() runs, since that action may open further boxes, which then take the
    // next answers.
    answers_.pop_front();
    if (a.kind != kind) {
        ADD_FAILURE() << "expected a " << kindName(a.kind) << ", got a " << kindName(kind) << ": "
                      << text.toStdString();
        return {kind, false, {}, {}};
    }
    if (a.during)
        a.during();
    return a;
}

void FakeBoxes::notice(const QString& text) {
    // Recorded before take(), so an action run while the box is open already finds it in shown().
    shown_.push_back({Notice, QStringLiteral("Information"), text});
    take(Notice, text);
}

bool FakeBoxes::question(const QString& text) {
    shown_.push_back({Question, QStringLiteral("Bestätigen"), text});
    return take(Question, text).yes;
}

bool FakeBoxes::freeSpaceQuestion(const QString& text) {
    shown_.push_back({FreeSpace, QStringLiteral("Information"), text});
    return take(FreeSpace, text).yes;
}

void FakeBoxes::dialerError(const QString& text) {
    shown_.push_back({DialerError, QStringLiteral("Fehler"), text});
    take(DialerError, text);
}

void FakeBoxes::standardError(const QString& text) {
    // The full stop belongs to the shown text: "Abc" is recorded as "Abc.".
    const QString shownText = text + QLatin1Char('.');
    shown_.push_back({StandardError, title_ ? title_() : QString(), shownText});
    take(StandardError, shownText);
}

int FakeBoxes::execDialog(QDialog* dialog) {
    const QString name = dialog ? dialog->objectName() : QString();
    shown_.push_back({Dialog, dialog ? dialog->windowTitle() : QString(), name});
    Answer a = take(Dialog, name);
    // Without an action, as after a failed take(), no dialog runs and the result is Rejected.
    if (a.dialogAction)
        return a.dialogAction(dialog);
    return QDialog::Rejected;
}
