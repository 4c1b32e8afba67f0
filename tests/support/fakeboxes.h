#pragma once

#include "platform/widgets/messageboxes.h"

#include <QList>
#include <QString>
#include <deque>
#include <functional>

class QDialog;

// The message-box seam for tests: a test queues the answers of the next boxes (optionally
// with an action run while the box is "open") and reads back what was shown. A box that no
// answer was queued for fails the test.
class FakeBoxes : public platform::MessageBoxes {
public:
    enum Kind { Notice, Question, FreeSpace, DialerError, StandardError, Dialog };
    struct Shown {
        Kind kind;
        QString caption;
        QString text;
    };
    struct Answer {
        Kind kind;
        bool yes = true;                           // for questions
        std::function<void()> during;              // runs while the box is open
        std::function<int(QDialog*)> dialogAction; // for dialogs: drives it, returns result
    };

    explicit FakeBoxes(std::function<QString()> title = {}) : title_(std::move(title)) {}
    ~FakeBoxes() override;

    // Queue helpers.
    void expectNotice(std::function<void()> during = {});
    void expectQuestion(bool yes, std::function<void()> during = {});
    void expectFreeSpace(bool goOn, std::function<void()> during = {});
    void expectDialerError(std::function<void()> during = {});
    void expectStandardError(std::function<void()> during = {});
    void expectDialog(std::function<int(QDialog*)> action);

    const QList<Shown>& shown() const { return shown_; }
    QStringList texts() const;
    bool allAnswered() const { return answers_.empty(); }
    void clear() { shown_.clear(); }

    void notice(const QString& text) override;
    bool question(const QString& text) override;
    bool freeSpaceQuestion(const QString& text) override;
    void dialerError(const QString& text) override;
    void standardError(const QString& text) override;
    int execDialog(QDialog* dialog) override;

private:
    Answer take(Kind kind, const QString& text);

    std::function<QString()> title_;
    std::deque<Answer> answers_;
    QList<Shown> shown_;
};
