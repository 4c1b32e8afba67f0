#pragma once

#include "phonebook/phonebookfile.h"

#include <QAbstractListModel>
#include <QStringList>
#include <optional>

namespace phonebook {

struct Entry {
    QString name;
    QString number;
    QString region;
};

// The phone book in memory: names, numbers and regions, entry by entry, always the same
// number of each. Its rows are the entries and their text is the name, so that the name box
// lists it as it is; the number and region fields show the entry they are set to.
class PhoneBook : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The file's entries after those held. Into an empty book they are handed over whole and
    // a text is decoded only when it is shown (a phone book may hold 100,000 entries).
    void load(const phonebookfile::Book& file);
    // Everything to the file.
    QByteArray serialize() const;

    int size() const { return int(names_.size()); }
    // The entry at i, none for an index outside the book.
    std::optional<Entry> pick(int i) const;
    void add(const Entry& e);
    // At 0 .. size(); false (and nothing changes) elsewhere.
    bool insert(int at, const Entry& e);
    // Nothing changes for an index outside the book.
    void remove(int at);

    QStringList names() const { return names_.list(); }
    QStringList numbers() const { return numbers_.list(); }
    QStringList regions() const { return regions_.list(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // One part of the entries: the file's texts, decoded one by one as they are asked for,
    // until the first change or a request for the whole list turns them into a plain list.
    class Column {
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

    Column names_;
    Column numbers_;
    Column regions_;
};

} // namespace phonebook
