#include "settings/conffile.h"

#include <gtest/gtest.h>

using conffile::Document;

TEST(ConfFile, EveryByteSurvivesARoundTrip) {
    // A BOM, CR LF and LF lines, comments, an unknown key, a line that is no entry, bytes
    // that are no UTF-8, and a last line without its end.
    const QByteArray file("\xEF\xBB\xBF# Dorsval\r\n"
                          "\r\n"
                          "  feiertage.bundesland =  BY \n"
                          "kommt.spaeter=\xFF\xFE wert\r\n"
                          "ohne gleichheitszeichen\n"
                          "=nur wert\n"
                          "feiertage.automatisch=false");
    EXPECT_EQ(Document::parse(file).serialize(), file);
    EXPECT_EQ(Document::parse("").serialize(), QByteArray());
}

TEST(ConfFile, ValuesAndTheirLines) {
    const Document d = Document::parse("\xEF\xBB\xBF"
                                       "a=1\n"
                                       "# b=commented\n"
                                       "  b = zwei Wörter  \r\n"
                                       "a=3\n"
                                       "=x\n"
                                       "c=\n");
    const struct {
        const char* key;
        const char* value; // nullptr: absent
        int line;
    } cases[] = {
        {"a", "3", 4}, // the last line of a key counts
        {"b", "zwei Wörter", 3}, {"c", "", 6},
        {"", nullptr, 0},        {"A", nullptr, 0}, // keys match exactly
        {"# b", nullptr, 0},
    };
    for (const auto& c : cases) {
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(d.contains(key), c.value != nullptr) << c.key;
        EXPECT_EQ(d.value(key, QStringLiteral("?")),
                  c.value ? QString::fromUtf8(c.value) : QStringLiteral("?"))
            << c.key;
        EXPECT_EQ(d.lineOf(key), c.line) << c.key;
    }
}

TEST(ConfFile, SetRewritesItsLineAndAppendsInTheFilesLineEnds) {
    Document d = Document::parse("# mine\r\nx = 1\r\nunknown=keep\r\nlast=no end");
    d.setValue(QStringLiteral("x"), QStringLiteral("2"));
    d.setValue(QStringLiteral("neu"), QStringLiteral("Thüringen"));
    EXPECT_EQ(d.serialize(), QByteArray("# mine\r\nx=2\r\nunknown=keep\r\nlast=no end\r\n"
                                        "neu=Th\xC3\xBCringen\r\n"));
    EXPECT_EQ(d.value(QStringLiteral("neu")), QStringLiteral("Thüringen"));

    Document empty;
    empty.setValue(QStringLiteral("k"), QStringLiteral("a\r\nb"));
    EXPECT_EQ(empty.serialize(), QByteArray("k=a  b\n")); // a value stays on its line
    EXPECT_EQ(Document::parse(empty.serialize()).value(QStringLiteral("k")),
              QStringLiteral("a  b"));
}

TEST(ConfFile, AnEntryAppendedAfterALastLineEndingInACarriageReturnStaysALineOfItsOwn) {
    // A last line ending in a bare CR (a cut CR LF, or an editor's old Mac line ends): the
    // new entry once followed the CR and read back as part of that line's value.
    Document d = Document::parse("feiertage.automatisch=false\nfeiertage.bundesland=BY\r");
    d.setValue(QStringLiteral("gesamt.waehrung"), QStringLiteral("EUR"));
    EXPECT_EQ(d.serialize(), QByteArray("feiertage.automatisch=false\nfeiertage.bundesland=BY\r\n"
                                        "gesamt.waehrung=EUR\n"));
    const Document back = Document::parse(d.serialize());
    EXPECT_EQ(back.value(QStringLiteral("feiertage.bundesland")), QStringLiteral("BY"));
    EXPECT_EQ(back.value(QStringLiteral("gesamt.waehrung")), QStringLiteral("EUR"));
}
