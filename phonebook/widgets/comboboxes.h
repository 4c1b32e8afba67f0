#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>

namespace phonebook {
class PhoneBook;
}

// The name box: an editable drop-down listing the phone book's names, with an item index of
// its own. A pick sets it; an edit by the user sets it to -1 without touching the text.
// Enter inserts nothing and nothing is completed.
class NameBox : public QComboBox {
    Q_OBJECT
public:
    NameBox(phonebook::PhoneBook* book, QWidget* parent = nullptr);

    // The names in list order.
    QStringList items() const;

    int itemIndex() const { return index_; }
    // Selects entry i and shows its name; -1 empties the text.
    void setItemIndex(int i);
    // Makes entry i the open list's highlighted row, leaving the text and the item index as
    // they are (rows inserted before the highlighted one would move it on to the old entry).
    void setHighlight(int i);
    QString text() const { return lineEdit()->text(); }
    void setText(const QString& t) { lineEdit()->setText(t); }

signals:
    // A pick made by the user in the list.
    void picked(int index);

private:
    phonebook::PhoneBook* book_;
    int index_ = -1;
};

// A simple-style combo box: a line edit showing one part (the number or the region) of the
// phone book's entry it is set to, with an item index of its own; its list is never shown.
class SimpleCombo : public QLineEdit {
    Q_OBJECT
public:
    enum class Part { Number, Region };
    SimpleCombo(phonebook::PhoneBook* book, Part part, QWidget* parent = nullptr);

    // This part of every entry, in list order.
    QStringList items() const;
    int itemIndex() const { return index_; }
    // Shows this part of entry i; -1 (or an index outside the book) empties the text.
    void setItemIndex(int i);

private:
    phonebook::PhoneBook* book_;
    Part part_;
    int index_ = -1;
};
