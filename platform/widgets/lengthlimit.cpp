#include "platform/widgets/lengthlimit.h"

#include "platform/textfit.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <limits>

namespace platform {

namespace {

// Where an edit put its text: before[start, end) became inserted.
struct Edit {
    qsizetype start = 0;
    qsizetype end = 0;
    QString inserted;
};

// The edit replaced the range [start, end) of before, if now fits that.
bool replacedRange(const QString& before, const QString& now, qsizetype start, qsizetype end,
                   Edit* edit) {
    const qsizetype tail = before.size() - end;
    const qsizetype insertedEnd = now.size() - tail;
    if (start < 0 || end < start || end > before.size() || insertedEnd < start)
        return false;
    if (QStringView(now).left(start) != QStringView(before).left(start) ||
        QStringView(now).mid(insertedEnd) != QStringView(before).mid(end))
        return false;
    *edit = {start, end, now.mid(start, insertedEnd - start)};
    return true;
}

// A one-line field whose typing and pasting is limited. Every way text comes in (keys,
// Ctrl+V and Shift+Insert, the context menu, a middle click, a drop, an input method) puts it
// where the cursor stands or replaces the selection: a click or a drop moves the cursor to
// its point first. So the insertion is taken from the cursor and selection as they were just
// before the edit, not guessed from the text.
class Limiter : public QObject {
public:
    Limiter(QLineEdit* edit, int maxChars) : QObject(edit), edit_(edit), max_(maxChars) {
        remember();
        connect(edit, &QLineEdit::textChanged, this, &Limiter::remember);
        connect(edit, &QLineEdit::cursorPositionChanged, this, &Limiter::rememberCursor);
        connect(edit, &QLineEdit::selectionChanged, this, &Limiter::rememberCursor);
        connect(edit, &QLineEdit::textEdited, this, &Limiter::edited);
    }

private:
    void remember() {
        if (fixing_)
            return;
        last_ = edit_->text();
        cursor_ = edit_->cursorPosition();
        selStart_ = edit_->selectionStart();
        selLength_ = edit_->selectionLength();
    }

    // A cursor move without a change of text (a click, a drop's point, the keys); during an
    // edit whose textEdited has not come yet, the old place must stay.
    void rememberCursor() {
        if (!fixing_ && edit_->text() == last_)
            remember();
    }

    Edit locate(const QString& before, const QString& now) const {
        Edit e;
        // At the cursor, or over the selection, as they stood.
        const qsizetype start = selStart_ >= 0 ? selStart_ : cursor_;
        const qsizetype end = selStart_ >= 0 ? selStart_ + selLength_ : cursor_;
        if (replacedRange(before, now, start, end, &e))
            return e;
        // Otherwise (an input method replacing text around the cursor, an undo): the cursor
        // now stands after what came in, and the text after it is the old text's end.
        const qsizetype after = qsizetype(now.size()) - edit_->cursorPosition();
        if (after >= 0 && after <= before.size()) {
            qsizetype common = 0;
            const qsizetype limit = qMin(qsizetype(edit_->cursorPosition()), before.size() - after);
            while (common < limit && before[common] == now[common])
                ++common;
            if (replacedRange(before, now, common, before.size() - after, &e))
                return e;
        }
        // Last resort: the longest common start and end.
        qsizetype prefix = 0;
        const qsizetype shorter = qMin(before.size(), now.size());
        while (prefix < shorter && before[prefix] == now[prefix])
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < shorter - prefix &&
               before[before.size() - 1 - suffix] == now[now.size() - 1 - suffix])
            ++suffix;
        return {prefix, before.size() - suffix, now.mid(prefix, now.size() - prefix - suffix)};
    }

    void edited(const QString& now) {
        const QString before = last_;
        Edit e = locate(before, now);
        bool changed = false;
        const qsizetype lineEnd = e.inserted.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
        if (lineEnd >= 0) {
            e.inserted.truncate(lineEnd);
            changed = true;
        }
        const QStringView head = QStringView(before).left(e.start);
        const qsizetype kept = codePoints(head) + codePoints(QStringView(before).mid(e.end));
        const qsizetype room = qMax<qsizetype>(0, qsizetype(max_) - kept);
        if (codePoints(e.inserted) > room) {
            e.inserted = fitInsertion(head, e.inserted, room);
            changed = true;
        }
        if (!changed) {
            remember();
            return;
        }
        fixing_ = true;
        edit_->setText(head.toString() + e.inserted + before.mid(e.end));
        edit_->setCursorPosition(int(e.start + e.inserted.size()));
        fixing_ = false;
        remember();
    }

    QPointer<QLineEdit> edit_;
    int max_;
    QString last_;
    int cursor_ = 0;
    int selStart_ = -1;
    qsizetype selLength_ = 0;
    bool fixing_ = false;
};

} // namespace

void limitTyping(QLineEdit* edit, int maxChars) {
    new Limiter(edit, maxChars);
}

void cutPastedLines(QLineEdit* edit) {
    new Limiter(edit, std::numeric_limits<int>::max());
}

} // namespace platform
