#pragma once

#include <QByteArray>

// A tariff file of 99 regions, each with four rules as a plan of today has them (three bands
// on weekdays, one for the weekend and holidays), or, long, with the built-in table's seven
// weekday bands, three weekend bands and a holiday rule: 1,089 rules.
QByteArray ninetyNineTariffRegions(bool long_);
