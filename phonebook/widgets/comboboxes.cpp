/*
 * Both fields show entries of a phone book passed in by pointer: the name box uses it as its
 * model, the simple one asks it for a single entry. Each keeps its own item index, which typing
 * resets to -1 and setItemIndex() sets along with the text.
 */
#include "phonebook/widgets/comboboxes.h"

#include "phonebook/phonebook.h"

#include <QListView>
#include <QSignalBlocker>

NameBox::NameBox(phonebook::PhoneBook* book, QWidget* parent) : QComboBox(parent), book_(book) {
    setModel(book_);
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    if (auto* list = qobject_cast<QListView*>(view()))
        list->setUniformItemSizes(true);
    // Leaving or confirming the field must not turn a typed name into a pick.
    disconnect(lineEdit(), SIGNAL(editingFinished()), this, nullptr);
    disconnect(lineEdit(), SIGNAL(returnPressed()), this, nullptr);
    // textEdited comes only from the user's typing, not from setText(), so filling the field from
    // code keeps the index.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { index_ = -1; });
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        index_ = i;
        emit picked(i);
    });
}

QStringList NameBox::items() const {
    return book_->names();
}

void NameBox::setItemIndex(int i) {
    if (i < 0 || i >= count()) {
        index_ = -1;
        lineEdit()->clear();
        return;
    }
    index_ = i;
    setCurrentIndex(i);
    // Needed even after setCurrentIndex(), which leaves a typed text standing when the index does
    // not change.
    lineEdit()->setText(itemText(i));
}

void NameBox::setHighlight(int i) {
    if (i < 0 || i >= count() || i == currentIndex())
        return;
    // An editable combo box shows its current item's text; the box keeps what it shows.
    QLineEdit* edit = lineEdit();
    const QString shown = edit->text();
    const int cursor = edit->cursorPosition();
    // Blocks the line edit's signals while its text is swapped and put back, so listeners do not
    // see the passing change.
    const QSignalBlocker quiet(edit);
    setCurrentIndex(i);
    edit->setText(shown);
    edit->setCursorPosition(cursor);
}

SimpleCombo::SimpleCombo(phonebook::PhoneBook* book, Part part, QWidget* parent)
    : QLineEdit(parent), book_(book), part_(part) {
    connect(this, &QLineEdit::textEdited, this, [this] { index_ = -1; });
}

QStringList SimpleCombo::items() const {
    return part_ == Part::Number ? book_->numbers() : book_->regions();
}

void SimpleCombo::setItemIndex(int i) {
    const auto entry = book_->pick(i);
    if (!entry) {
        index_ = -1;
        clear();
        return;
    }
    index_ = i;
    setText(part_ == Part::Number ? entry->number : entry->region);
}
