/*
 * Three parallel columns hold the entries, and each change goes to all three between the model's
 * begin and end calls, so that attached views stay in step. A column starts out as the file's
 * bytes and becomes a plain list at the first edit or whole-list request; reading single entries
 * leaves it undecoded.
 */
#include "phonebook/phonebook.h"

namespace phonebook {

void PhoneBook::Column::assign(const phonebookfile::Field& field) {
    field_ = field;
    list_.clear();
    lazy_ = true;
}

const QStringList& PhoneBook::Column::list() const {
    // Runs once per assign(): the list is built before field_ is emptied, which gives up this
    // column's share of the file's bytes.
    if (lazy_) {
        list_ = field_.toList();
        field_ = {};
        lazy_ = false;
    }
    return list_;
}

void PhoneBook::load(const phonebookfile::Book& file) {
    if (size() == 0) {
        beginResetModel();
        names_.assign(file.names);
        numbers_.assign(file.numbers);
        regions_.assign(file.regions);
        endResetModel();
        return;
    }
    // Without entries the last row below would lie before the first, a range beginInsertRows()
    // does not accept.
    if (file.names.isEmpty())
        return;
    // The last row is inclusive: 3 entries read into a book of 5 become rows 5 to 7.
    beginInsertRows({}, size(), size() + int(file.names.size()) - 1);
    names_.edit() += file.names.toList();
    numbers_.edit() += file.numbers.toList();
    regions_.edit() += file.regions.toList();
    endInsertRows();
}

QByteArray PhoneBook::serialize() const {
    // Entry by entry: a book still as loaded is written without decoding it into lists,
    // which would take many times the file's size.
    QByteArray out;
    for (int i = 0; i < size(); ++i)
        phonebookfile::appendEntry(out, names_.at(i), numbers_.at(i), regions_.at(i));
    return out;
}

std::optional<Entry> PhoneBook::pick(int i) const {
    if (i < 0 || i >= size())
        return std::nullopt;
    return Entry{names_.at(i), numbers_.at(i), regions_.at(i)};
}

void PhoneBook::add(const Entry& e) {
    insert(size(), e);
}

bool PhoneBook::insert(int at, const Entry& e) {
    // at == size() is allowed and appends; an index of -1 is refused.
    if (at < 0 || at > size())
        return false;
    beginInsertRows({}, at, at);
    names_.edit().insert(at, e.name);
    numbers_.edit().insert(at, e.number);
    regions_.edit().insert(at, e.region);
    endInsertRows();
    return true;
}

void PhoneBook::remove(int at) {
    if (at < 0 || at >= size())
        return;
    beginRemoveRows({}, at, at);
    names_.edit().removeAt(at);
    numbers_.edit().removeAt(at);
    regions_.edit().removeAt(at);
    endRemoveRows();
}

int PhoneBook::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : size();
}

QVariant PhoneBook::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return names_.at(index.row());
}

Qt::ItemFlags PhoneBook::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace phonebook
