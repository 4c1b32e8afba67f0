#pragma once

#include <QByteArray>

// A tariff file of 99 regions, each with four rules as a plan of today has them (three bands
// on weekdays, one for the weekend and holidays), or, long, with the built-in table's seven
// weekday bands, three weekend bands and a holiday rule: 1,089 rules.
QByteArray ninetyNineTariffRegions(bool long_);

// The same 99 regions billed as plans of today are: 60/1 at a price a minute, a connection
// fee, a minimum in every tenth region, and 10,000 number prefixes across them (three and six
// digits, "0" + the region + three more).
QByteArray ninetyNineTariffRegionsWithPrefixes();
