#include "phonebook/widgets/comboboxes.h"

#include <QAbstractListModel>
#include <QListView>

void ItemList::assign(const phonebookfile::Field& field) {
    field_ = field;
    list_.clear();
    lazy_ = true;
}

const QStringList& ItemList::list() const {
    if (lazy_) {
        list_ = field_.toList();
        field_ = {};
        lazy_ = false;
    }
    return list_;
}

// The names for the box's list. A phone book may hold 100,000 entries: the start-up hands
// them over whole, and only the names on screen are decoded.
class NameModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    ItemList items;

    void reset(const phonebookfile::Field& names) {
        beginResetModel();
        items.assign(names);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(items.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= items.size() ||
            (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return items.at(index.row());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || index.row() >= items.size() ||
            (role != Qt::DisplayRole && role != Qt::EditRole))
            return false;
        items.edit()[index.row()] = value.toString();
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
        return true;
    }
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override {
        if (parent.isValid() || count < 1 || row < 0 || row > items.size())
            return false;
        beginInsertRows(parent, row, row + count - 1);
        items.edit().insert(row, count, QString());
        endInsertRows();
        return true;
    }
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override {
        if (parent.isValid() || count < 1 || row < 0 || row + count > items.size())
            return false;
        beginRemoveRows(parent, row, row + count - 1);
        items.edit().remove(row, count);
        endRemoveRows();
        return true;
    }
};

NameBox::NameBox(QWidget* parent) : QComboBox(parent), model_(new NameModel(this)) {
    setModel(model_);
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    // No size hint walks the items, and neither does the list when it opens.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    if (auto* list = qobject_cast<QListView*>(view()))
        list->setUniformItemSizes(true);
    // Leaving or confirming the field must not turn a typed name into a pick.
    disconnect(lineEdit(), SIGNAL(editingFinished()), this, nullptr);
    disconnect(lineEdit(), SIGNAL(returnPressed()), this, nullptr);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { index_ = -1; });
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        index_ = i;
        emit picked(i);
    });
}

QStringList NameBox::items() const {
    return model_->items.list();
}

void NameBox::setItems(const phonebookfile::Field& names) {
    if (count() == 0)
        model_->reset(names);
    else
        addItems(names.toList());
}

void NameBox::addItems(const QStringList& items) {
    if (!items.isEmpty())
        QComboBox::insertItems(count(), items);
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

void SimpleCombo::addItems(const QStringList& items) {
    if (!items.isEmpty())
        items_.edit() += items;
}

void SimpleCombo::removeItem(int i) {
    if (i < 0 || i >= items_.size())
        return;
    items_.edit().removeAt(i);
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
    setText(items_.at(i));
}
