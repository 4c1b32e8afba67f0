/*
 * Checks how regional settings are read from the process locale, and how dates, times and amounts
 * come out with them. The fixture compiles three locales with localedef into a temporary
 * directory. Each locale case then forks a child that points LOCPATH there, sets the locale from
 * its environment, and sends its settings and formatted samples back through a pipe as key and
 * value texts. The parent compares these with tables of expected texts. Locale and environment are
 * shared by a whole process, hence the child; the last test uses the built-in German values and
 * needs none.
 */
#include "platform/format.h"
#include "platform/regional.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

using Fields = std::map<std::string, std::string>;

std::string str(const QString& s) {
    return s.toStdString();
}
std::string str(QChar c) {
    return QString(c).toStdString();
}

// Turns settings and sample outputs into plain texts, so that they can cross the pipe and two sets
// can be compared with ==.
Fields describe(const RegionalSettings& rs) {
    Fields f;
    f["dateFormat"] = str(rs.dateFormat);
    f["timeFormat"] = str(rs.timeFormat);
    f["am"] = str(rs.amSuffix);
    f["pm"] = str(rs.pmSuffix);
    f["timeSep"] = str(rs.timeSeparator);
    f["decimalSep"] = str(rs.decimalSeparator);
    f["thousandsSep"] = str(rs.thousandsSeparator);
    f["currency"] = str(rs.currencySymbol);
    f["currencyBefore"] = str(QString::number(rs.currencyBefore));
    f["currencySpace"] = str(QString::number(rs.currencySpace));
    f["negCurrencyBefore"] = str(QString::number(rs.negCurrencyBefore));
    f["negCurrencySpace"] = str(QString::number(rs.negCurrencySpace));
    f["negSignPosition"] = str(QString::number(rs.negSignPosition));
    f["date"] = str(fmt::shortDate(QDate(1996, 12, 24), rs));
    // A pattern with names, as some locales' short date has.
    RegionalSettings named = rs;
    // Names here must come from the locale: %-d drops the padding of the 5 and %^a puts the short
    // weekday in capitals, so German gives "DI" and US English "TUE".
    named.dateFormat = QStringLiteral("%A, %-d. %B %Y (%b, %^a)");
    f["namedDate"] = str(fmt::shortDate(QDate(1996, 3, 5), named));
    f["time"] = str(fmt::longTime(QTime(18, 3, 7), rs));
    f["money"] = str(fmt::money(1234.56, 7, rs));
    f["negMoney"] = str(fmt::money(-5.5, 0, rs));
    // 0.125 is exact in binary and lies halfway between two cents. The tables expect 0.13, where
    // printf's %.2f in glibc would round to the even 0.12.
    f["charge"] = str(fmt::fixed(0.125, 7, 2, rs.decimalSeparator));
    f["settings"] = str(fmt::settingsNumber(12.5));
    return f;
}

// Sets the environment, takes the locale from it and reads the settings, all in a child so
// that this process's locale and environment stay untouched. Also reports what the C
// library's own printf makes of 3.14 under that locale.
Fields readInChild(const QString& locpath, const std::map<std::string, std::string>& env) {
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    // Output still buffered here would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // LC_ALL outranks the single categories and these outrank LANG, so a variable inherited
        // from the caller could hide the one under test.
        for (const char* name :
             {"LC_ALL", "LANG", "LC_TIME", "LC_NUMERIC", "LC_MONETARY", "LC_CTYPE", "LANGUAGE"})
            unsetenv(name);
        // glibc searches this directory for locales; it has to be set before setlocale below.
        setenv("LOCPATH", locpath.toLocal8Bit().constData(), 1);
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        // A locale that cannot be loaded leaves the process in "C". The ctype and printf fields
        // tell which one really took effect.
        setlocale(LC_ALL, "");
        Fields f = describe(RegionalSettings::fromProcessLocale());
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", 3.14);
        f["printf"] = buf;
        const char* ctype = setlocale(LC_CTYPE, nullptr);
        f["ctype"] = ctype ? ctype : "";
        QByteArray out;
        // One record per field: key, 0x1F, value, 0x1E. Neither byte occurs in the texts, while
        // blanks, commas and colons do.
        for (const auto& [key, value] : f)
            out +=
                QByteArray::fromStdString(key) + '\x1f' + QByteArray::fromStdString(value) + '\x1e';
        const char* p = out.constData();
        qsizetype left = out.size();
        // write may take less than it was given, so the rest is sent in further rounds.
        while (left > 0) {
            const ssize_t n = write(fds[1], p, left);
            if (n <= 0)
                _exit(2);
            p += n;
            left -= n;
        }
        // _exit leaves without running exit handlers or returning into the test runner, which
        // would otherwise go on with the tests a second time.
        _exit(0);
    }
    // While the parent holds the write end, read never reports the end of the data and the loop
    // below would hang.
    close(fds[1]);
    QByteArray data;
    char buf[4096];
    ssize_t n;
    // Read to the end before waiting: a child blocked on a full pipe would never exit.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        data.append(buf, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    Fields f;
    // The final 0x1E leaves an empty last piece, which has no 0x1F and is skipped. An empty value
    // stays: "am" followed by 0x1F gives the key am with an empty text.
    for (const QByteArray& rec : data.split('\x1e')) {
        const qsizetype sep = rec.indexOf('\x1f');
        if (sep > 0)
            f[rec.left(sep).toStdString()] = rec.mid(sep + 1).toStdString();
    }
    return f;
}

// Compares just the keys in want; further fields in got are ignored, so a test can name the few it
// is about.
void expectFields(const Fields& got, const Fields& want, const char* what) {
    for (const auto& [key, value] : want) {
        const auto it = got.find(key);
        ASSERT_NE(it, got.end()) << what << ": no " << key;
        EXPECT_EQ(it->second, value) << what << ": " << key;
    }
}

class RegionalLocales : public ::testing::Test {
protected:
    // Runs once for the suite, since compiling locales is slow; the tests share the directory
    // through the static pointer.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir();
        ASSERT_TRUE(dir_->isValid());
        // Locale source, character set, and name of the output directory, which is also the name
        // the tests put into LC_ALL or LANG.
        const QStringList builds[] = {
            {QStringLiteral("de_DE"), QStringLiteral("UTF-8"), QStringLiteral("de_DE.UTF-8")},
            {QStringLiteral("en_US"), QStringLiteral("UTF-8"), QStringLiteral("en_US.UTF-8")},
            {QStringLiteral("de_DE"), QStringLiteral("ISO-8859-15"),
             QStringLiteral("de_DE.ISO-8859-15")},
        };
        for (const QStringList& b : builds) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), b[0], QStringLiteral("-f"), b[1], dir_->filePath(b[2])});
            // Also false when localedef could not be started at all.
            ASSERT_TRUE(p.waitForFinished(120000)) << "localedef did not finish";
            ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static QString locpath() { return dir_->path(); }

    static QTemporaryDir* dir_;
};

QTemporaryDir* RegionalLocales::dir_ = nullptr;

// The printf entry proves that the C library itself runs under the locale, so the unchanged
// "settings" number below is a real check.
const Fields kGermanLocale = {
    {"ctype", "de_DE.UTF-8"},
    {"printf", "3,14"},
    {"dateFormat", "%d.%m.%Y"},
    {"timeSep", ":"},
    {"am", ""},
    {"pm", ""},
    {"decimalSep", ","},
    {"thousandsSep", "."},
    {"currency", "€"},
    {"currencyBefore", "0"},
    {"currencySpace", "1"},
    {"negSignPosition", "1"},
    {"date", "24.12.1996"},
    {"namedDate", "Dienstag, 5. März 1996 (Mär, DI)"},
    {"time", "18:03:07"},
    {"money", "1.234,56 €"},
    {"negMoney", "-5,50 €"},
    {"charge", "   0,13"},
    // The settings file's number never follows the process's LC_NUMERIC.
    {"settings", "  12.50"},
};

// The sign goes before the symbol in "-$5.50", and 18:03:07 becomes 06:03:07 PM.
const Fields kUsLocale = {
    {"ctype", "en_US.UTF-8"},
    {"printf", "3.14"},
    {"dateFormat", "%m/%d/%Y"},
    {"timeFormat", "%I:%M:%S %p"},
    {"timeSep", ":"},
    {"am", "AM"},
    {"pm", "PM"},
    {"decimalSep", "."},
    {"thousandsSep", ","},
    {"currency", "$"},
    {"currencyBefore", "1"},
    {"currencySpace", "0"},
    {"negCurrencyBefore", "1"},
    {"negSignPosition", "1"},
    {"date", "12/24/1996"},
    {"namedDate", "Tuesday, 5. March 1996 (Mar, TUE)"},
    {"time", "06:03:07 PM"},
    {"money", "$1,234.56"},
    {"negMoney", "-$5.50"},
    {"charge", "   0.13"},
    {"settings", "  12.50"},
};

} // namespace

TEST_F(RegionalLocales, GermanAndUsFromTheProcessLocale) {
    expectFields(readInChild(locpath(), {{"LC_ALL", "de_DE.UTF-8"}}), kGermanLocale, "de_DE");
    expectFields(readInChild(locpath(), {{"LC_ALL", "en_US.UTF-8"}}), kUsLocale, "en_US");
    // LANG alone chooses every category as well.
    expectFields(readInChild(locpath(), {{"LANG", "en_US.UTF-8"}}), kUsLocale, "LANG");
}

TEST_F(RegionalLocales, TextsDecodedByTheLocalesCodeSet) {
    // ISO-8859-15 holds the euro sign as byte 0xA4.
    const Fields f = readInChild(locpath(), {{"LC_ALL", "de_DE.ISO-8859-15"}});
    expectFields(f, {{"currency", "€"}, {"money", "1.234,56 €"}, {"date", "24.12.1996"}},
                 "de_DE.ISO-8859-15");
    // Only the monetary category in Latin-9 while the rest is UTF-8: still decoded right.
    const Fields mixed =
        readInChild(locpath(), {{"LANG", "en_US.UTF-8"}, {"LC_MONETARY", "de_DE.ISO-8859-15"}});
    // LC_CTYPE says UTF-8 here, but the currency text is the single byte 0xA4, which is not valid
    // UTF-8. It has to be decoded by the code set of its own category.
    expectFields(mixed, {{"ctype", "en_US.UTF-8"}, {"currency", "€"}, {"decimalSep", "."}},
                 "mixed code sets");
}

TEST_F(RegionalLocales, UnchosenCategoriesTakeGermanValues) {
    const Fields german = describe(RegionalSettings::german());
    for (const char* c : {"C", "POSIX", "C.UTF-8"}) {
        Fields got = readInChild(locpath(), {{"LC_ALL", c}});
        // These two describe the child's C library and have no counterpart in german; the
        // comparison below wants both maps equal key for key.
        got.erase("printf");
        got.erase("ctype");
        EXPECT_EQ(got, german) << c;
    }
    // Each category on its own: time unchosen, numbers US, currency unchosen.
    const Fields f = readInChild(
        locpath(), {{"LANG", "en_US.UTF-8"}, {"LC_TIME", "C"}, {"LC_MONETARY", "POSIX"}});
    // The amount mixes two sources: separators from en_US, symbol and its place from the German
    // values, hence "1,234.56 DM".
    expectFields(f,
                 {{"date", "24.12.1996"},
                  {"time", "18:03:07"},
                  {"am", ""},
                  {"decimalSep", "."},
                  {"thousandsSep", ","},
                  {"currency", "DM"},
                  {"money", "1,234.56 DM"}},
                 "per category");
    // The reverse: the US clock and date order next to German separators and currency.
    const Fields g = readInChild(locpath(), {{"LANG", "C"}, {"LC_TIME", "en_US.UTF-8"}});
    expectFields(g,
                 {{"time", "06:03:07 PM"},
                  {"date", "12/24/1996"},
                  {"decimalSep", ","},
                  {"money", "1.234,56 DM"}},
                 "only time chosen");
}

TEST(Regional, GermanDefaults) {
    const RegionalSettings de = RegionalSettings::german();
    EXPECT_EQ(fmt::shortDate(QDate(1996, 12, 24), de), QStringLiteral("24.12.1996"));
    EXPECT_EQ(fmt::longTime(QTime(18, 3, 7), de), QStringLiteral("18:03:07"));
    EXPECT_EQ(de.decimalSeparator, QLatin1Char(','));
    EXPECT_EQ(de.thousandsSeparator, QStringLiteral("."));
    EXPECT_EQ(fmt::money(1234.56, 7, de), QStringLiteral("1.234,56 DM"));
    // Seven characters, just filling the width of 7; the 11 characters of "1.234,56 DM" above show
    // that the width is a minimum and cuts nothing off.
    EXPECT_EQ(fmt::money(0, 7, de), QStringLiteral("0,00 DM"));
}
