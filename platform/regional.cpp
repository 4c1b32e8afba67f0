/*
 * Builds the regional settings by starting from the German defaults and overwriting, separately
 * for time, numbers and money, what the process locale specifies. It only queries the locale, so
 * the program must have called setlocale to adopt the user's choice beforehand; otherwise every
 * category still reads "C" and the defaults stay. Texts from the C library are decoded with the
 * code set of their own category. Much of that library data lives in static storage, so the order
 * of calls matters and the locale must not change meanwhile.
 */
#include "platform/regional.h"

#include <QByteArray>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

namespace platform {

namespace {

// Nothing chosen for the category: the German values stand in.
bool isUnchosen(int category) {
    // A null second argument only asks for the current name. The prefix "C." also covers names
    // such as C.UTF-8, which choose an encoding but no region.
    const char* name = setlocale(category, nullptr);
    if (name == nullptr)
        return true;
    return std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
           std::strncmp(name, "C.", 2) == 0;
}

// The character set of the locale a category is set to. nl_langinfo(CODESET) alone reports
// LC_CTYPE's, which may differ when the categories are set apart.
QByteArray codesetOf(int category) {
    QByteArray codeset;
    const char* name = setlocale(category, nullptr);
    if (name != nullptr) {
        // The category's locale name is loaded as an LC_CTYPE locale, because CODESET is answered
        // from that category. With LC_TIME in ISO-8859-1 and LC_CTYPE in UTF-8 this yields
        // ISO-8859-1.
        locale_t loc = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
        if (loc != static_cast<locale_t>(0)) {
            codeset = nl_langinfo_l(CODESET, loc);
            freelocale(loc);
        }
    }
    // The name was not available or could not be loaded, so the code set of LC_CTYPE has to do.
    if (codeset.isEmpty())
        codeset = nl_langinfo(CODESET);
    return codeset;
}

// Tries the encodings Qt converts directly, then iconv. Latin-1 is the last resort because it maps
// every byte to a character and cannot fail. Null and empty text both give an empty string, which
// the caller can treat as "not given".
QString decode(const char* text, const QByteArray& codeset) {
    if (text == nullptr || *text == '\0')
        return QString();
    const QByteArray bytes(text);
    const QByteArray cs = codeset.toUpper();
    if (cs == "UTF-8" || cs == "UTF8")
        return QString::fromUtf8(bytes);
    if (cs == "ANSI_X3.4-1968" || cs == "ASCII" || cs == "ISO-8859-1" || cs == "ISO8859-1")
        return QString::fromLatin1(bytes);
    iconv_t cd = iconv_open("UTF-8", codeset.constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QString::fromLatin1(bytes);
    // Leaves room for a four-byte UTF-8 character per input byte, plus some spare.
    QByteArray out(bytes.size() * 4 + 16, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = bytes.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    const size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // A failure may leave half a text in out, so that is dropped and all bytes are read as
    // Latin-1.
    if (rc == static_cast<size_t>(-1))
        return QString::fromLatin1(bytes);
    // outLeft is the unused rest of the buffer; what remains is the converted text.
    out.truncate(out.size() - static_cast<qsizetype>(outLeft));
    return QString::fromUtf8(out);
}

// Calls f(conversion character, its position) for each % directive of a strftime pattern,
// skipping flags and modifiers, until f returns true. True when f did.
template <typename F> bool findDirective(const QString& pattern, F&& f) {
    for (qsizetype i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != QLatin1Char('%'))
            continue;
        qsizetype j = i + 1;
        while (j < pattern.size() && QStringLiteral("-_0^#EO").contains(pattern[j]))
            ++j;
        if (j >= pattern.size())
            break;
        if (f(pattern[j], j))
            return true;
        // Continues after the conversion character, so in "%%H" the second '%' is used up and H is
        // not mistaken for an hour field.
        i = j;
    }
    return false;
}

bool has12HourField(const QString& pattern) {
    // %T and %R are missing here because they stand for 24-hour forms.
    return findDirective(pattern, [](QChar c, qsizetype) {
        return c == QLatin1Char('I') || c == QLatin1Char('l') || c == QLatin1Char('r');
    });
}

bool hasAmPm(const QString& pattern) {
    return pattern.contains(QLatin1String("%p")) || pattern.contains(QLatin1String("%P")) ||
           pattern.contains(QLatin1String("%r"));
}

// The character that follows the hour field of a time pattern.
QChar separatorAfterHour(const QString& pattern) {
    // Stays ':' for %T, %R and %r, and also when the hour ends the pattern or another directive
    // follows it directly. "%H.%M.%S" gives '.'.
    QChar sep = QLatin1Char(':');
    findDirective(pattern, [&](QChar c, qsizetype j) {
        if (c == QLatin1Char('T') || c == QLatin1Char('R') || c == QLatin1Char('r'))
            return true;
        if (c == QLatin1Char('H') || c == QLatin1Char('I') || c == QLatin1Char('k') ||
            c == QLatin1Char('l')) {
            if (j + 1 < pattern.size() && pattern[j + 1] != QLatin1Char('%'))
                sep = pattern[j + 1];
            return true;
        }
        return false;
    });
    return sep;
}

// localeconv's CHAR_MAX means "not given".
bool flag(char value, bool fallback) {
    // Any nonzero value counts as true, so the spacing code 2 of localeconv means a blank just as
    // 1 does.
    return value == CHAR_MAX ? fallback : value != 0;
}

} // namespace

RegionalSettings RegionalSettings::german() {
    return RegionalSettings();
}

RegionalSettings RegionalSettings::fromProcessLocale() {
    RegionalSettings rs = german();
    const bool timeChosen = !isUnchosen(LC_TIME);
    const bool numericChosen = !isUnchosen(LC_NUMERIC);
    const bool monetaryChosen = !isUnchosen(LC_MONETARY);

    if (timeChosen) {
        const QByteArray cs = codesetOf(LC_TIME);
        const QString date = decode(nl_langinfo(D_FMT), cs);
        QString time = decode(nl_langinfo(T_FMT), cs);
        // A 12-hour clock needs its suffix; "%r" alone is the locale's AM/PM form.
        if (time.trimmed() == QLatin1String("%r") || (has12HourField(time) && !hasAmPm(time))) {
            const QString ampm = decode(nl_langinfo(T_FMT_AMPM), cs);
            if (!ampm.isEmpty())
                time = ampm;
        }
        if (!date.isEmpty())
            rs.dateFormat = date;
        if (!time.isEmpty())
            rs.timeFormat = time;
        // Taken over even when empty: a locale without such suffixes is to show none.
        rs.amSuffix = decode(nl_langinfo(AM_STR), cs);
        rs.pmSuffix = decode(nl_langinfo(PM_STR), cs);
        // Must come after the choice of the time format above, since it reads the format that will
        // really be used, the default one included.
        rs.timeSeparator = separatorAfterHour(rs.timeFormat);
        // Kept by name so that day and month names can later be produced in the same locale.
        if (const char* name = setlocale(LC_TIME, nullptr))
            rs.timeLocale = QString::fromLocal8Bit(name);
    }

    // Code sets first: localeconv's result is only good until the next locale call.
    const QByteArray numericCs = numericChosen ? codesetOf(LC_NUMERIC) : QByteArray();
    const QByteArray monetaryCs = monetaryChosen ? codesetOf(LC_MONETARY) : QByteArray();
    const lconv* lc = localeconv();
    if (numericChosen) {
        // Only the first character is kept, and an empty one leaves the default in place.
        const QString point = decode(lc->decimal_point, numericCs);
        if (!point.isEmpty())
            rs.decimalSeparator = point[0];
        // An empty separator is a valid answer here and means no grouping.
        rs.thousandsSeparator = decode(lc->thousands_sep, numericCs);
    }
    if (monetaryChosen) {
        rs.currencySymbol = decode(lc->currency_symbol, monetaryCs);
        rs.currencyBefore = flag(lc->p_cs_precedes, rs.currencyBefore);
        rs.currencySpace = flag(lc->p_sep_by_space, rs.currencySpace);
        // The negative rules fall back on the positive ones, so those must be set first.
        rs.negCurrencyBefore = flag(lc->n_cs_precedes, rs.currencyBefore);
        rs.negCurrencySpace = flag(lc->n_sep_by_space, rs.currencySpace);
        // Positions outside 0 to 4 have no meaning for localeconv, so the default stays.
        if (lc->n_sign_posn != CHAR_MAX && lc->n_sign_posn >= 0 && lc->n_sign_posn <= 4)
            rs.negSignPosition = lc->n_sign_posn;
    }
    return rs;
}

} // namespace platform
