/*
 * Brings a telephone number into one spelling and finds its region by walking a tree of digits
 * held in a vector. Nodes refer to each other by index, and 0 can mean "no child" because the root
 * is nobody's child. A region of -1 marks a node that is merely on the way to a longer prefix.
 */
#include "metering/numbers.h"

namespace tariff {

QString normaliseNumber(QStringView number) {
    QString n;
    n.reserve(number.size() + 1);
    for (QChar c : number)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('-') &&
            c != QLatin1Char('/'))
            n += c;
    // The country code goes first, or the plain "+" rule would make "+4989" into "004989" instead
    // of "089".
    if (n.startsWith(QLatin1String("+49")))
        n.replace(0, 3, QLatin1String("0"));
    else if (n.startsWith(QLatin1String("0049")))
        n.replace(0, 4, QLatin1String("0"));
    else if (n.startsWith(QLatin1Char('+')))
        n.replace(0, 1, QLatin1String("00"));
    return n;
}

bool PrefixTable::add(QStringView digits, int region) {
    qint32 at = 0;
    for (QChar c : digits) {
        const int d = c.unicode() - '0';
        if (d < 0 || d > 9)
            return false;
        if (!nodes_[size_t(at)].next[size_t(d)]) {
            // The index is stored before emplace_back, which may move the nodes; hence no
            // reference is held across it.
            nodes_[size_t(at)].next[size_t(d)] = qint32(nodes_.size());
            nodes_.emplace_back();
        }
        at = nodes_[size_t(at)].next[size_t(d)];
    }
    // Refuses an empty prefix and a second listing.
    if (at == 0 || nodes_[size_t(at)].region >= 0)
        return false;
    nodes_[size_t(at)].region = region;
    ++count_;
    return true;
}

int PrefixTable::lookup(QStringView digits) const {
    int found = -1;
    qint32 at = 0;
    for (QChar c : digits) {
        // Characters below '0' wrap to large values, so one comparison rejects both sides.
        const unsigned d = unsigned(c.unicode()) - '0';
        if (d > 9)
            break;
        at = nodes_[size_t(at)].next[d];
        if (!at)
            break;
        if (nodes_[size_t(at)].region >= 0)
            found = nodes_[size_t(at)].region;
    }
    return found;
}

int PrefixTable::regionOf(QStringView digits) const {
    qint32 at = 0;
    for (QChar c : digits) {
        const unsigned d = unsigned(c.unicode()) - '0';
        if (d > 9)
            return -1;
        at = nodes_[size_t(at)].next[d];
        if (!at)
            return -1;
    }
    return at ? nodes_[size_t(at)].region : -1;
}

} // namespace tariff
