// The main window's own tariffs: loadTariffFile (tarife.txt at start and, between calls,
// after a change), applyTariffTable (the region box and the currency texts), defaultRegion
// and M_TarifClick (the "Tarif" dialog). The file itself is tariff::FileTable's.
#include "metering/tariff.h"
#include "app/tf_gebuhr.h"
#include "launcher/execfile.h"
#include "metering/widgets/tarifdlg.h"
#include "phonebook/widgets/comboboxes.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/programstart.h"
#include "platform/widgets/fittext.h"
#include "platform/widgets/messageboxes.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <array>
#include <memory>

namespace {

const QString kBuiltInCurrency = QStringLiteral("DM");
// Where the charge and the total start when their captions leave room ("Gebühr DM:").
constexpr int kGebuehrLeft = 264;
constexpr int kGesamtLeft = 272;

} // namespace

namespace {

// An upper bound of a text's width from the advances of its characters, each measured once:
// for printable Latin-1, which has no contextual forms, shaping changes the sum of the
// advances by kerning and rounding only, less than a pixel a character. Measuring a glyph
// is the dear part (it is loaded and hinted), so only the characters met are measured.
class AdvanceBound {
public:
    explicit AdvanceBound(const QFont& font) : metrics_(font) { advances_.fill(-1); }

    // -1 when the text has a character this cannot bound.
    int of(QStringView text) {
        int sum = 0;
        for (QChar ch : text) {
            const char16_t c = ch.unicode();
            if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0xFF)
                return -1;
            if (advances_[c] < 0)
                advances_[c] = metrics_.horizontalAdvance(ch);
            sum += advances_[c] + 1;
        }
        return sum;
    }
    const QFontMetrics& metrics() const { return metrics_; }

private:
    QFontMetrics metrics_;
    std::array<int, 256> advances_;
};

} // namespace

tariff::FitChecks TF_Gebuhr::tariffFitChecks() const {
    tariff::FitChecks fits;
    QStyleOptionComboBox opt;
    opt.initFrom(C_Region);
    opt.rect = QRect(QPoint(0, 0), C_Region->size());
    const int nameWidth =
        C_Region->style()
            ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, C_Region)
            .width();
    // Most names of a big file fit by their bound without being shaped. The widest Latin-1
    // letter bounds names with control characters, as it always has; measured only for such.
    auto names = std::make_shared<AdvanceBound>(C_Region->font());
    auto widest = std::make_shared<int>(-1);
    fits.regionName = [names, widest, nameWidth](const QString& name) {
        const int bound = names->of(name);
        if (bound >= 0 && bound <= nameWidth)
            return true;
        if (bound < 0 &&
            std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() <= 0xFF; })) {
            if (*widest < 0)
                for (char16_t c = 0x20; c <= 0xFF; ++c)
                    if (c < 0x7F || c >= 0xA0)
                        *widest = std::max(*widest, names->metrics().horizontalAdvance(QChar(c)));
            if (name.size() * *widest <= nameWidth)
                return true;
        }
        return names->metrics().horizontalAdvance(name) <= nameWidth;
    };
    // Shaping text is the dear part of reading a big file: a line whose bound fits is not
    // shaped, and each distinct part of the others is measured once. Parts meet without
    // kerning between them, a pixel at most.
    auto lines = std::make_shared<AdvanceBound>(L_Tarif->font());
    const int lineWidth = L_Tarif->contentsRect().width();
    auto widths = std::make_shared<QHash<QString, int>>();
    fits.tariffLine = [lines, lineWidth, widths](const QStringList& parts) {
        int bound = 0;
        for (const QString& part : parts) {
            const int b = lines->of(part);
            if (b < 0) {
                bound = -1;
                break;
            }
            bound += b;
        }
        if (bound >= 0 && bound <= lineWidth)
            return true;
        int w = 0;
        for (const QString& part : parts) {
            auto it = widths->constFind(part);
            if (it == widths->constEnd())
                it = widths->insert(part, lines->metrics().horizontalAdvance(part));
            w += *it;
        }
        return w <= lineWidth;
    };
    return fits;
}

void TF_Gebuhr::loadTariffFile() {
    QByteArray bytes;
    bool present = false;
    try {
        if (!st_.TariffFile.reload(&bytes, &present))
            return;
    } catch (const platform::Failure& failure) {
        // Reported once; the table in force stays.
        showError(QStringLiteral("tarife.txt: ") + failure.text());
        return;
    }
    if (!present) {
        if (st_.TariffTable)
            applyTariffTable(nullptr);
        return;
    }
    tariff::ParseResult r = tariff::parseTariffFile(bytes, sv_.regional, tariffFitChecks());
    if (!r.table) {
        showError(r.error);
        return;
    }
    applyTariffTable(std::make_shared<const tariff::FileTable>(std::move(*r.table)));
}

void TF_Gebuhr::applyTariffTable(std::shared_ptr<const tariff::FileTable> table) {
    st_.TariffTable = std::move(table);
    st_.FileRate = {};
    const int old = C_Region->currentIndex();
    C_Region->clear();
    C_Region->addItems(st_.TariffTable ? st_.TariffTable->regionNames() : tariff::regionNames());
    C_Region->setCurrentIndex(old >= 0 && old < C_Region->count() ? old : defaultRegion());
    // At start-up the total is not loaded yet: the start-up asks once it is.
    if (st_.SettingsLoaded)
        takeTotalCurrency();
    showCurrencies();
}

QString TF_Gebuhr::tableCurrency() const {
    return st_.TariffTable ? st_.TariffTable->currency : kBuiltInCurrency;
}

double TF_Gebuhr::totalWith(double charge) const {
    return st_.TotalCurrency == tableCurrency() ? st_.TotalDM + charge : st_.TotalDM;
}

platform::RegionalSettings TF_Gebuhr::totalFormat() const {
    // The regional number format and symbol position with the total's own currency; a code
    // of letters stands apart from the amount, as codes are written ("EUR 12.50").
    platform::RegionalSettings rs = sv_.regional;
    rs.currencySymbol = st_.TotalCurrency;
    const bool letters = std::all_of(st_.TotalCurrency.begin(), st_.TotalCurrency.end(),
                                     [](QChar c) { return c.isLetter(); });
    if (letters && st_.TotalCurrency != sv_.regional.currencySymbol) {
        rs.currencySpace = true;
        rs.negCurrencySpace = true;
    }
    return rs;
}

void TF_Gebuhr::takeTotalCurrency() {
    const QString table = tableCurrency();
    if (st_.TotalCurrency == table)
        return;
    if (st_.TotalDM != 0) {
        const QString total = platform::fmt::money(st_.TotalDM, 0, totalFormat());
        const QString tariff = st_.TariffTable
                                   ? QStringLiteral("der Tarif „%1“").arg(st_.TariffTable->name)
                                   : QStringLiteral("der eingebaute Tarif");
        const bool account = sv_.boxes->question(
            QStringLiteral("Der Gesamtbetrag von %1 ist in %2 gesammelt, %3 rechnet in %4. "
                           "Beträge zweier Währungen werden nicht zusammengezählt.\n\n"
                           "Jetzt abrechnen? Ohne Abrechnung bleibt der Gesamtbetrag in %2 "
                           "stehen, und Gespräche in %4 kommen erst nach der nächsten "
                           "Abrechnung hinzu.")
                .arg(total, st_.TotalCurrency, tariff, table));
        if (!account)
            return;
        Abrechnen1Click(); // takes the table's currency when the accounting line is written
        return;
    }
    st_.TotalCurrency = table;
}

namespace {

// A caption and its value share a row of the bevel: the caption stays whole in the values'
// 16 px while it leaves the value room for "999,99" (smaller otherwise), and the value,
// right-aligned at its place, starts after it, so neither covers the other.
void fitCaption(QLabel* caption, QLabel* value, int valueLeft) {
    const int right = value->geometry().right();
    QFont f = caption->font();
    QFont v = value->font();
    v.setPixelSize(16);
    const int room =
        right + 1 - caption->x() - QFontMetrics(v).horizontalAdvance(QStringLiteral("999,99")) - 2;
    int px = 16;
    for (; px > 8; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(caption->text()) <= room)
            break;
    }
    f.setPixelSize(px);
    caption->setFont(f);
    caption->adjustSize();
    const int left = std::max(valueLeft, caption->geometry().right() + 3);
    value->setGeometry(left, value->y(), right + 1 - left, value->height());
}

} // namespace

void TF_Gebuhr::showCurrencies() {
    const QString currency = tableCurrency();
    // Before the first call the charge shown is nobody's: it takes the table's currency.
    if (st_.CallUnits == 0)
        st_.ChargeCurrency = currency;
    Bezeichnung4->setText(QStringLiteral("Gebühr %1:").arg(st_.ChargeCurrency));
    Label2->setText(QStringLiteral("Gesamt %1:").arg(st_.TotalCurrency));
    fitCaption(Bezeichnung4, L_Gebuehr, kGebuehrLeft);
    fitCaption(Label2, L_GesamtDM, kGesamtLeft);
    // The values were fitted to their old width.
    platform::setFittingText(L_Gebuehr, L_Gebuehr->text(), 16);
    showGesamt(st_.TotalDM);
    Label1->setText(currency);
    Label1->adjustSize();
}

int TF_Gebuhr::defaultRegion() const {
    return st_.TariffTable ? st_.TariffTable->defaultRegion : 3;
}

void TF_Gebuhr::E_NummerChange() {
    // During a call the region stays; a number of no listed prefix leaves it as it is.
    if (!st_.TariffTable || B_Start->text() != QLatin1String("&Start!"))
        return;
    const int region = st_.TariffTable->regionForNumber(E_Nummer->text());
    if (region >= 0)
        selectRegion(region);
}

void TF_Gebuhr::M_TarifClick() {
    auto* dlg = new TTarifDlg(this, st_.TariffTable.get(), sv_.regional);
    connect(dlg, &TTarifDlg::editRequested, this, entry([this] {
                // The entry as it exists, in whatever letter case.
                const QString name = platform::files::resolve(st_.TariffFile.name());
                ExecFile1->FileName = st_.EditorProgram;
                ExecFile1->Parameters = platform::quoteArgument(name);
                ExecFile1->FilePath.clear();
                ExecFile1->Execute();
            }));
    dlg->setEditable(platform::files::isPresent(st_.TariffFile.name()));
    sv_.boxes->execDialog(dlg);
    delete dlg;
}
