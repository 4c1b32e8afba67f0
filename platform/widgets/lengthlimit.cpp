#include "platform/widgets/lengthlimit.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <limits>

namespace platform {

namespace {

class Limiter : public QObject {
public:
    Limiter(QLineEdit* edit, int maxChars) : QObject(edit), edit_(edit), max_(maxChars) {
        last_ = edit->text();
        connect(edit, &QLineEdit::textChanged, this, [this] { last_ = edit_->text(); });
        connect(edit, &QLineEdit::textEdited, this, &Limiter::edited);
    }

private:
    void edited(const QString& now) {
        const QString before = last_;
        // The edit replaced before[prefix, before.size()-suffix) by now[prefix, now.size()-suffix).
        qsizetype prefix = 0;
        const qsizetype common = qMin(before.size(), now.size());
        while (prefix < common && before[prefix] == now[prefix])
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < common - prefix &&
               before[before.size() - 1 - suffix] == now[now.size() - 1 - suffix])
            ++suffix;
        QString inserted = now.mid(prefix, now.size() - prefix - suffix);
        const qsizetype removed = before.size() - prefix - suffix;
        const qsizetype lineEnd = inserted.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
        bool changed = false;
        if (lineEnd >= 0) {
            inserted.truncate(lineEnd);
            changed = true;
        }
        const qsizetype room = qMax<qsizetype>(0, max_ - (before.size() - removed));
        if (inserted.size() > room && inserted.size() > 0) {
            inserted.truncate(room);
            changed = true;
        }
        if (!changed)
            return;
        const QString fixed = before.left(prefix) + inserted + before.right(suffix);
        edit_->setText(fixed);
        edit_->setCursorPosition(int(prefix + inserted.size()));
    }

    QPointer<QLineEdit> edit_;
    int max_;
    QString last_;
};

} // namespace

void limitTyping(QLineEdit* edit, int maxChars) {
    new Limiter(edit, maxChars);
}

void cutPastedLines(QLineEdit* edit) {
    new Limiter(edit, std::numeric_limits<int>::max());
}

} // namespace platform
