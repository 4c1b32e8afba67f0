#pragma once

#include <QString>

namespace platform {

// The desktop's regional settings, read once at start-up. Tests build them explicitly.
struct RegionalSettings {
    QString dateFormat = QStringLiteral("%d.%m.%Y"); // strftime pattern of the short date
    QString timeFormat = QStringLiteral("%H:%M:%S"); // strftime pattern of the long time
    QString amSuffix;                                // morning suffix of a 12-hour clock
    QString pmSuffix;                                // afternoon suffix
    QChar timeSeparator = QLatin1Char(':');
    QChar decimalSeparator = QLatin1Char(',');
    QString thousandsSeparator = QStringLiteral("."); // may be empty
    QString currencySymbol = QStringLiteral("DM");
    bool currencyBefore = false; // symbol in front of the amount
    bool currencySpace = true;   // one blank between amount and symbol
    bool negCurrencyBefore = false;
    bool negCurrencySpace = true;
    int negSignPosition = 1; // as localeconv's n_sign_posn (0..4)
    // The locale whose names of days and months (and every other strftime directive the
    // patterns may hold) the patterns use; empty: the C locale.
    QString timeLocale;

    static RegionalSettings german();
    // From the process locale (nl_langinfo, localeconv; texts decoded by CODESET). A
    // category whose locale is C, POSIX or C.* takes the German values. Call after
    // setlocale(LC_ALL, "").
    static RegionalSettings fromProcessLocale();
};

} // namespace platform
