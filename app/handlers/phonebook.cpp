// The main window's phone-book handlers: LoadPhoneBook, SavePhoneBook, applyRegionText (the
// picked entry's region into the region box), C_AdressenClick and the Add, Einf. and delete
// buttons (BitBtn1Click, BitBtn2Click, BitBtn3Click). The entries are phonebook::PhoneBook's.
#include "phonebook/phonebook.h"
#include "app/tf_gebuhr.h"
#include "metering/tariff.h"
#include "phonebook/phonebookfile.h"
#include "phonebook/widgets/comboboxes.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/widgets/messageboxes.h"

#include <QComboBox>

namespace files = platform::files;

void TF_Gebuhr::LoadPhoneBook() {
    files::TextFile file(st_.phoneBookFile());
    book_->load(phonebookfile::Book::read(file.reader()));
    file.close();
}

void TF_Gebuhr::SavePhoneBook() {
    if (st_.NoBackup || !st_.PhoneBookLoaded)
        return;
    files::atomicSave(st_.phoneBookFile(), book_->serialize());
}

void TF_Gebuhr::applyRegionText(const QString& text) {
    const int region = platform::toInteger(text);
    // The regions of the table in force: ten built in, or those of tarife.txt.
    selectRegion(region >= 0 && region < C_Region->count() ? region : -1);
}

void TF_Gebuhr::C_AdressenClick() {
    st_.PickedIndex = C_Adressen->itemIndex();
    E_Nummer->setItemIndex(st_.PickedIndex);
    C_Region1->setItemIndex(st_.PickedIndex);
    guarded([this] { applyRegionText(C_Region1->text()); });
}

namespace {
bool entryComplete(platform::MessageBoxes& boxes, const QString& name, const QString& number) {
    if (name.isEmpty()) {
        boxes.notice(QStringLiteral("Bitte einen Namen engeben!"));
        return false;
    }
    if (number.isEmpty()) {
        boxes.notice(QStringLiteral("Bitte einen Nummer eingeben!"));
        return false;
    }
    return true;
}
} // namespace

void TF_Gebuhr::BitBtn1Click() {
    const QString name = C_Adressen->text().left(255);
    const QString number = E_Nummer->text().left(255);
    if (!entryComplete(*sv_.boxes, name, number))
        return;
    book_->add({name, number, QString::number(C_Region->currentIndex())});
}

void TF_Gebuhr::BitBtn2Click() {
    const QString name = C_Adressen->text().left(255);
    const QString number = E_Nummer->text().left(255);
    if (!entryComplete(*sv_.boxes, name, number))
        return;
    if (!book_->insert(st_.PickedIndex,
                       {name, number, QString::number(C_Region->currentIndex())})) {
        showError(QStringLiteral("Kann Zeile nicht einfügen"));
        return;
    }
    // The open list shows the new entry, which the box shows, not the old one moved down.
    C_Adressen->setHighlight(st_.PickedIndex);
}

void TF_Gebuhr::BitBtn3Click() {
    if (C_Adressen->text().isEmpty())
        return;
    if (!sv_.boxes->question(C_Adressen->text() + QStringLiteral(" , ") + E_Nummer->text() +
                             QStringLiteral(" löschen?")))
        return;
    book_->remove(C_Adressen->itemIndex());
    const int first = book_->size() > 0 ? 0 : -1;
    C_Adressen->setItemIndex(first);
    E_Nummer->setItemIndex(first);
    C_Region1->setItemIndex(first);
    if (C_Region1->text().isEmpty()) {
        C_Region1->setText(QString::number(defaultRegion()));
        C_Adressen->setFocus();
        selectRegion(defaultRegion());
    }
}
