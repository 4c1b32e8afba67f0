#include "phonebook/widgets/comboboxes.h"

NameBox::NameBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    // Leaving or confirming the field must not turn a typed name into a pick.
    disconnect(lineEdit(), SIGNAL(editingFinished()), this, nullptr);
    disconnect(lineEdit(), SIGNAL(returnPressed()), this, nullptr);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { index_ = -1; });
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        index_ = i;
        emit picked(i);
    });
}

void NameBox::setItemIndex(int i) {
    if (i < 0 || i >= count()) {
        index_ = -1;
        lineEdit()->clear();
        return;
    }
    index_ = i;
    setCurrentIndex(i);
    lineEdit()->setText(itemText(i));
}

SimpleCombo::SimpleCombo(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, [this] { index_ = -1; });
}

void SimpleCombo::removeItem(int i) {
    if (i < 0 || i >= items_.size())
        return;
    items_.removeAt(i);
    if (index_ == i)
        index_ = -1;
    else if (index_ > i)
        --index_;
}

void SimpleCombo::setItemIndex(int i) {
    if (i < 0 || i >= items_.size()) {
        index_ = -1;
        clear();
        return;
    }
    index_ = i;
    setText(items_[i]);
}
