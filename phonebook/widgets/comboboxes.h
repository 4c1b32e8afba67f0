#pragma once

#include "phonebook/phonebookfile.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>

// The items of a phone-book list: the file's texts, decoded one by one as they are shown,
// until the first change or a request for the whole list turns them into a plain list.
class ItemList {
public:
    void assign(const phonebookfile::Field& field);
    qsizetype size() const { return lazy_ ? field_.size() : list_.size(); }
    QString at(qsizetype i) const { return lazy_ ? field_.at(i) : list_.at(i); }
    const QStringList& list() const;
    QStringList& edit() { return const_cast<QStringList&>(list()); }

private:
    mutable phonebookfile::Field field_;
    mutable QStringList list_;
    mutable bool lazy_ = false;
};

class NameModel;

// The name box: an editable drop-down whose item index is its own. A pick sets it; an edit
// by the user sets it to -1 without touching the text. Enter inserts nothing and nothing is
// completed.
class NameBox : public QComboBox {
    Q_OBJECT
public:
    explicit NameBox(QWidget* parent = nullptr);

    // The names in list order.
    QStringList items() const;
    // Fills an empty box in one go; the texts are decoded as they are shown.
    void setItems(const phonebookfile::Field& names);
    // Appends in one go (hides QComboBox::addItems, which adds item by item).
    void addItems(const QStringList& items);

    int itemIndex() const { return index_; }
    // Selects item i and shows its text; -1 empties the text.
    void setItemIndex(int i);
    QString text() const { return lineEdit()->text(); }
    void setText(const QString& t) { lineEdit()->setText(t); }

signals:
    // A pick made by the user in the list.
    void picked(int index);

private:
    NameModel* model_;
    int index_ = -1;
};

// A simple-style combo box: a line edit with an item list and item index of its own; its
// list is never shown.
class SimpleCombo : public QLineEdit {
    Q_OBJECT
public:
    explicit SimpleCombo(QWidget* parent = nullptr);

    const QStringList& items() const { return items_.list(); }
    int count() const { return int(items_.size()); }
    QString item(int i) const { return items_.at(i); }
    // Fills an empty list in one go; the texts are decoded as they are shown.
    void setItems(const phonebookfile::Field& field) { items_.assign(field); }
    void addItems(const QStringList& items);
    void addItem(const QString& item) { items_.edit().append(item); }
    void insertItem(int i, const QString& item) { items_.edit().insert(i, item); }
    void removeItem(int i);
    int itemIndex() const { return index_; }
    void setItemIndex(int i);

private:
    ItemList items_;
    int index_ = -1;
};
