#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>

// The name box: an editable drop-down whose item index is its own. A pick sets it; an edit
// by the user sets it to -1 without touching the text. Enter inserts nothing and nothing is
// completed.
class NameBox : public QComboBox {
    Q_OBJECT
public:
    explicit NameBox(QWidget* parent = nullptr);

    int itemIndex() const { return index_; }
    // Selects item i and shows its text; -1 empties the text.
    void setItemIndex(int i);
    QString text() const { return lineEdit()->text(); }
    void setText(const QString& t) { lineEdit()->setText(t); }

signals:
    // A pick made by the user in the list.
    void picked(int index);

private:
    int index_ = -1;
};

// A simple-style combo box: a line edit with an item list and item index of its own; its
// list is never shown.
class SimpleCombo : public QLineEdit {
    Q_OBJECT
public:
    explicit SimpleCombo(QWidget* parent = nullptr);

    const QStringList& items() const { return items_; }
    int count() const { return int(items_.size()); }
    void addItems(const QStringList& items) { items_ += items; }
    void addItem(const QString& item) { items_.append(item); }
    void insertItem(int i, const QString& item) { items_.insert(i, item); }
    void removeItem(int i);
    int itemIndex() const { return index_; }
    void setItemIndex(int i);

private:
    QStringList items_;
    int index_ = -1;
};
