#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <vector>

// Telephone numbers as the tariff's prefixes see them, and the table that finds a number's
// region by its longest prefix.
namespace tariff {

// Blanks, dashes and slashes out; "+49" and "0049" become "0", any other "+" becomes "00".
// What is left is returned as it is, letters and all: a prefix matches digits only.
QString normaliseNumber(QStringView number);

// Prefixes (digits only) and their regions; the longest prefix a number starts with wins.
class PrefixTable {
public:
    // False when the prefix is already there (its region is then regionOf(prefix)).
    bool add(QStringView digits, int region);
    // The region of the longest prefix that the digits start with, or -1.
    int lookup(QStringView digits) const;
    // The region of exactly this prefix, or -1.
    int regionOf(QStringView digits) const;
    bool empty() const { return count_ == 0; }
    int size() const { return count_; }

private:
    // A tree of digits: node 0 is the root; each node's children by digit, 0 where none.
    struct Node {
        std::array<qint32, 10> next{};
        qint32 region = -1;
    };
    std::vector<Node> nodes_{Node{}};
    int count_ = 0;
};

} // namespace tariff
