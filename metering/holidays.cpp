/*
 * Computes the German public holidays of a year, reads the user's own dates from text, and answers
 * which names fall on a day. Most movable feasts are offsets from easterSunday; holidaysOf adds
 * the fixed days and those of one state under year conditions, then sorts by date. parseOwnDates
 * turns each usable line into an OwnDate and each unreadable one into an error with its line
 * number. namesOn joins both sources and recomputes the year's list at each call, so no state is
 * kept between calls except the constant table of states.
 */
#include "metering/holidays.h"

#include <QStringDecoder>
#include <QStringView>

#include <algorithm>

namespace holidays {

namespace {

// The Wednesday before 23 November.
QDate repentanceDay(int year) {
    const QDate nov23(year, 11, 23);
    // Days back to the latest Wednesday (3 in Qt's numbering); the + 7 keeps the remainder from
    // going negative on Monday and Tuesday. In 2023 the 23rd is a Thursday: (4 - 3 + 7) % 7 = 1,
    // the 22nd.
    const int back = (nov23.dayOfWeek() - 3 + 7) % 7;
    // When the 23rd is itself a Wednesday, as in 2022, the day lies a full week earlier, on the
    // 16th.
    return nov23.addDays(back == 0 ? -7 : -back);
}

bool in(State s, std::initializer_list<State> states) {
    return std::find(states.begin(), states.end(), s) != states.end();
}

// Keeps an own date within the years next to its Easter, the only ones OwnDate::fallsOn tries;
// raising it needs more comparisons there.
constexpr int kMaxOffset = 366;

} // namespace

// Built at the first call and shared by reference afterwards. Both code lookups search it, so a
// new State needs a row here, or stateCode answers "keins" for it.
const QList<StateInfo>& stateList() {
    static const QList<StateInfo> list = {
        {State::None, QStringLiteral("keins"), QStringLiteral("keins")},
        {State::BW, QStringLiteral("BW"), QStringLiteral("Baden-Württemberg")},
        {State::BY, QStringLiteral("BY"), QStringLiteral("Bayern")},
        {State::BE, QStringLiteral("BE"), QStringLiteral("Berlin")},
        {State::BB, QStringLiteral("BB"), QStringLiteral("Brandenburg")},
        {State::HB, QStringLiteral("HB"), QStringLiteral("Bremen")},
        {State::HH, QStringLiteral("HH"), QStringLiteral("Hamburg")},
        {State::HE, QStringLiteral("HE"), QStringLiteral("Hessen")},
        {State::MV, QStringLiteral("MV"), QStringLiteral("Mecklenburg-Vorpommern")},
        {State::NI, QStringLiteral("NI"), QStringLiteral("Niedersachsen")},
        {State::NW, QStringLiteral("NW"), QStringLiteral("Nordrhein-Westfalen")},
        {State::RP, QStringLiteral("RP"), QStringLiteral("Rheinland-Pfalz")},
        {State::SL, QStringLiteral("SL"), QStringLiteral("Saarland")},
        {State::SN, QStringLiteral("SN"), QStringLiteral("Sachsen")},
        {State::ST, QStringLiteral("ST"), QStringLiteral("Sachsen-Anhalt")},
        {State::SH, QStringLiteral("SH"), QStringLiteral("Schleswig-Holstein")},
        {State::TH, QStringLiteral("TH"), QStringLiteral("Thüringen")},
    };
    return list;
}

QString stateCode(State s) {
    for (const StateInfo& i : stateList())
        if (i.state == s)
            return i.code;
    return QStringLiteral("keins");
}

// *s is written only on a match, so the caller's value survives an unknown code.
bool stateFromCode(const QString& code, State* s) {
    for (const StateInfo& i : stateList())
        if (QString::compare(i.code, code, Qt::CaseInsensitive) == 0) {
            *s = i.state;
            return true;
        }
    return false;
}

QDate easterSunday(int year) {
    // The Gregorian computus (anonymous algorithm).
    const int a = year % 19, b = year / 100, c = year % 100;
    const int d = b / 4, e = b % 4;
    const int f = (b + 8) / 25, g = (b - f + 1) / 3;
    // h + l - 7 * m is the number of days after 22 March. For 2024, h = 4, l = 5 and m = 0 give 9
    // days, 31 March.
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4, k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    // m is 1 in the rare years that would come out a week too late: 1981 has h = 29 and l = 6,
    // which alone would give 26 April; m = 1 brings it to 19 April.
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(year, month, day);
}

QList<Holiday> holidaysOf(int year, State s) {
    QList<Holiday> out;
    if (year < kFirstYear || year > kLastYear)
        return out;
    const QDate easter = easterSunday(year);
    auto add = [&out](const QDate& d, const char* name) {
        out.append({d, QString::fromUtf8(name)});
    };
    auto fixed = [&](int month, int day, const char* name) { add(QDate(year, month, day), name); };

    fixed(1, 1, "Neujahr");
    // Offsets count from Easter Sunday itself: with 31 March 2024, -2 is 29 March, 39 is 9 May and
    // 50 is 20 May.
    add(easter.addDays(-2), "Karfreitag");
    add(easter.addDays(1), "Ostermontag");
    fixed(5, 1, "Tag der Arbeit");
    add(easter.addDays(39), "Christi Himmelfahrt");
    add(easter.addDays(50), "Pfingstmontag");
    // Both ranges include 1990, so that year has the day twice, on 17 June and on 3 October.
    if (year >= 1954 && year <= 1990)
        fixed(6, 17, "Tag der Deutschen Einheit");
    if (year >= 1990)
        fixed(10, 3, "Tag der Deutschen Einheit");
    if (year == 2017)
        fixed(10, 31, "Reformationstag");
    // Ends where the rule for SN below begins, in 1995; overlapping years would list the day twice
    // for that state.
    if (year <= 1994)
        add(repentanceDay(year), "Buß- und Bettag");
    fixed(12, 25, "1. Weihnachtstag");
    fixed(12, 26, "2. Weihnachtstag");

    using enum State;
    if (year >= kFirstStateYear && s != None) {
        if (in(s, {BW, BY, ST}))
            fixed(1, 6, "Heilige Drei Könige");
        if ((s == BE && year >= 2019) || (s == MV && year >= 2023))
            fixed(3, 8, "Internationaler Frauentag");
        if (s == BE && (year == 2020 || year == 2025))
            fixed(5, 8, "Tag der Befreiung");
        if (in(s, {BW, BY, HE, NW, RP, SL}))
            add(easter.addDays(60), "Fronleichnam");
        if (s == SL)
            fixed(8, 15, "Mariä Himmelfahrt");
        if (s == TH && year >= 2019)
            fixed(9, 20, "Weltkindertag");
        // 2017 has it nationwide already.
        if (year != 2017 &&
            (in(s, {BB, MV, SN, ST, TH}) || (in(s, {HB, HH, NI, SH}) && year >= 2018)))
            fixed(10, 31, "Reformationstag");
        if (in(s, {BW, BY, NW, RP, SL}))
            fixed(11, 1, "Allerheiligen");
        if (s == SN && year >= 1995)
            add(repentanceDay(year), "Buß- und Bettag");
    }
    // The days were added rule by rule, not by date. Stable, so that two on one date keep that
    // order: in 2008 "Tag der Arbeit" stays before "Christi Himmelfahrt", both on 1 May.
    std::stable_sort(out.begin(), out.end(),
                     [](const Holiday& a, const Holiday& b) { return a.date < b.date; });
    return out;
}

bool OwnDate::fallsOn(const QDate& d) const {
    switch (kind) {
    case EveryYear:
        return d.day() == day && d.month() == month;
    case OneYear:
        return d.day() == day && d.month() == month && d.year() == year;
    case EasterOffset:
        // "Ostern+300" counted from 31 March 2024 falls on 25 January 2025, which only the
        // comparison with the previous year's Easter finds.
        return d == easterSunday(d.year()).addDays(offset) ||
               // An offset may reach into the next or the previous year.
               d == easterSunday(d.year() - 1).addDays(offset) ||
               d == easterSunday(d.year() + 1).addDays(offset);
    }
    return false;
}

namespace {

// Reads up to max ASCII digits at pos and moves past them; -1 when there are fewer than min.
int digitsAt(QStringView text, qsizetype& pos, int min, int max) {
    int value = 0, n = 0;
    // Stops after max digits and leaves the next one unread, so "123." read with max 2 gives 12
    // and then fails at the caller's test for the dot. The small max also keeps value from
    // overflowing.
    while (n < max && pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
        value = value * 10 + (text[pos].unicode() - u'0');
        ++pos;
        ++n;
    }
    return n >= min ? value : -1;
}

bool charAt(QStringView text, qsizetype& pos, char16_t c) {
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

bool isAsciiBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// "D.M." or "D.M.YYYY", one or two digits for day and month.
bool readDate(QStringView token, OwnDate& d) {
    // Clears what an earlier attempt left; on failure d may be half filled and must not be used.
    d = OwnDate();
    qsizetype pos = 0;
    d.day = digitsAt(token, pos, 1, 2);
    if (d.day < 0 || !charAt(token, pos, u'.'))
        return false;
    d.month = digitsAt(token, pos, 1, 2);
    if (d.month < 0 || !charAt(token, pos, u'.'))
        return false;
    if (pos == token.size()) {
        // 29.02. counts in leap years.
        return QDate(2000, d.month, d.day).isValid();
    }
    d.kind = OwnDate::OneYear;
    // Exactly four digits up to the token's end: "1.5.24" and "1.5.2024x" are both refused.
    d.year = digitsAt(token, pos, 4, 4);
    return d.year >= 0 && pos == token.size() && QDate(d.year, d.month, d.day).isValid();
}

// "Ostern", "Ostern+N" or "Ostern-N" in any case, N of one to three digits.
bool readEaster(QStringView token, OwnDate& d) {
    const QStringView word = u"ostern";
    if (token.size() < word.size() ||
        token.left(word.size()).compare(word, Qt::CaseInsensitive) != 0)
        return false;
    d = OwnDate();
    d.kind = OwnDate::EasterOffset;
    qsizetype pos = word.size();
    // The bare word is Easter Sunday itself, offset 0. Returning here also ensures that token[pos]
    // below exists.
    if (pos == token.size())
        return true;
    const bool minus = token[pos] == u'-';
    if (!minus && token[pos] != u'+')
        return false;
    ++pos;
    d.offset = digitsAt(token, pos, 1, 3);
    if (d.offset < 0 || pos != token.size())
        return false;
    if (minus)
        d.offset = -d.offset;
    // Three digits allow up to 999, so "Ostern+400" is read but refused here.
    return d.offset >= -kMaxOffset && d.offset <= kMaxOffset;
}

} // namespace

// Read without regular expressions: compiling them cost more than the whole start-up's
// reading of this file.
OwnDates parseOwnDates(const QByteArray& bytes) {
    OwnDates out;
    // Line by line through the bytes: no list of all lines is made.
    qsizetype pos = 0;
    for (int lineNo = 1; pos < bytes.size(); ++lineNo) {
        qsizetype lf = bytes.indexOf('\n', pos);
        if (lf < 0)
            lf = bytes.size();
        QByteArrayView raw(bytes.constData() + pos, lf - pos);
        // For a last line without a line feed this goes one past the end, which finishes the loop.
        pos = lf + 1;
        if (raw.endsWith('\r'))
            raw.chop(1);
        if (lineNo == 1 && raw.startsWith("\xEF\xBB\xBF"))
            raw = raw.sliced(3);
        // A new decoder for each line, so that a bad byte spoils only its own line and not the
        // ones after it.
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8(raw);
        if (utf8.hasError()) {
            out.errors.add(lineNo, QStringLiteral("kein UTF-8-Text"));
            continue;
        }
        // Cut after decoding, so invalid bytes inside a comment still report the line. A "#"
        // within a name ends the name too.
        if (const qsizetype hash = text.indexOf(QLatin1Char('#')); hash >= 0)
            text.truncate(hash);
        text = text.trimmed();
        if (text.isEmpty())
            continue;
        const auto blankAt = std::find_if(text.cbegin(), text.cend(), isAsciiBlank);
        const qsizetype blank = blankAt == text.cend() ? -1 : blankAt - text.cbegin();
        // The date reaches to the first blank, so "24. 12." is refused: its token is only "24.".
        const QString token = blank < 0 ? text : text.left(blank);
        OwnDate d;
        const bool ok = readDate(token, d) || readEaster(token, d);
        // Set after both readers, because each resets d and would wipe the name.
        d.name = blank < 0 ? QString() : text.mid(blank).trimmed();
        if (!ok) {
            out.errors.add(
                lineNo, QStringLiteral("„%1“ ist kein Datum (TT.MM., TT.MM.JJJJ oder Ostern+Tage)")
                            .arg(platform::excerpt(token)));
            continue;
        }
        // A control character would show as a gap or cut the tooltip; the tab is a blank.
        if (const auto bad =
                std::find_if(d.name.cbegin(), d.name.cend(),
                             [](QChar c) { return c.unicode() < 0x20 && c != QLatin1Char('\t'); });
            bad != d.name.cend()) {
            out.errors.add(lineNo, QStringLiteral("der Name enthält ein Steuerzeichen (Code %1)")
                                       .arg(int(bad->unicode())));
            continue;
        }
        if (d.name.isEmpty())
            d.name = QStringLiteral("eigener Feiertag");
        // Repeated dates are kept; namesOn drops repeated names.
        out.dates.append(d);
    }
    return out;
}

QStringList namesOn(const QDate& d, State state, const QList<OwnDate>& own) {
    QStringList names;
    for (const Holiday& h : holidaysOf(d.year(), state))
        if (h.date == d)
            names.append(h.name);
    // An own date named exactly like a holiday already found that day is shown once. Outside the
    // years holidaysOf covers, only own dates can answer.
    for (const OwnDate& o : own)
        if (o.fallsOn(d) && !names.contains(o.name))
            names.append(o.name);
    return names;
}

} // namespace holidays
