// dorsval.conf: loaded after the free-space check, written at Ende after the other files.
#include "app/tf_gebuhr.h"
#include "metering/holidays.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/watchedfile.h"
#include "settings/conffile.h"

#include <algorithm>

namespace {

// The keys are shared by LoadConf and SaveConf, so a setting goes back under the name it was read
// from.
const QString kAuto = QStringLiteral("feiertage.automatisch");
const QString kState = QStringLiteral("feiertage.bundesland");
const QString kCurrency = QStringLiteral("gesamt.waehrung");
const QString kBuiltInCurrency = QStringLiteral("DM");

// A currency as tarife.txt's "Währung:" allows it: 1 to 4 characters, none a control.
bool isCurrency(const QString& v) {
    // Counted in code points, not UTF-16 units: a character outside the basic plane takes two
    // QChars but counts as one here. An empty value counts 0 and is refused.
    const qsizetype n = v.toUcs4().size();
    return n >= 1 && n <= 4 && std::none_of(v.begin(), v.end(), [](QChar c) {
               return c.unicode() < 0x20 || c.unicode() == 0x7F;
           });
}

const QString kMonitorOn = QStringLiteral("anrufmonitor.aktiv");
const QString kRouterHost = QStringLiteral("router.host");
const QString kMonitorPort = QStringLiteral("anrufmonitor.port");
const QString kDefaultHost = QStringLiteral("fritz.box");
// SaveConf compares with this host and port to decide whether a missing file is worth creating.
// LoadConf does not assign them: an absent key leaves the state's value as it was.
constexpr int kDefaultPort = 1012;

// A host name or address: one word.
bool hostName(const QString& v) {
    // White space anywhere refuses the value; LoadConf trims it first, so blanks around a name do
    // no harm.
    return !v.isEmpty() && v.size() <= 255 &&
           std::none_of(v.begin(), v.end(), [](QChar c) { return c.isSpace(); });
}

} // namespace

// Works in two stages. A file that cannot be read as a whole throws and leaves ConfLoaded false;
// after that each key is checked by itself, and bad values are collected with their line numbers
// and shown together at the end.
void TF_Gebuhr::LoadConf() {
    namespace files = platform::files;
    const QString name = conffile::fileName();
    // Cleared before anything can throw: SaveConf returns early while this is false, which keeps a
    // file that was not read from being overwritten with an empty document.
    st_.ConfLoaded = false;
    st_.Conf = conffile::Document();
    // Another entry under its name (a FIFO, a directory, a dangling link) is told and left
    // alone: the defaults hold, and the file is never written in this run.
    if (files::entryOf(name) == files::Entry::Odd)
        throw platform::Failure(name + QStringLiteral(": ") + files::oddEntryText(name));
    if (files::isPresent(name)) {
        try {
            st_.Conf = conffile::Document::parse(files::readAll(name));
        } catch (const platform::Failure& f) {
            // Not read whole: the defaults hold, and the file is never written in this run.
            throw platform::Failure(name + QStringLiteral(": ") + f.text());
        }
    }
    // Also reached when there is no file, with an empty document, so that SaveConf may create one.
    // Bad values further down do not take it back.
    st_.ConfLoaded = true;

    // A value that cannot be read keeps the default and its line stays as it is.
    const conffile::Document& d = st_.Conf;
    QList<platform::LineError> errors;
    if (d.contains(kAuto)) {
        const QString v = d.value(kAuto);
        if (v == QLatin1String("true") || v == QLatin1String("false"))
            st_.HolidaysAuto = v == QLatin1String("true");
        else
            errors.append({d.lineOf(kAuto),
                           QStringLiteral("%1 „%2“ ist weder true noch false").arg(kAuto, v)});
    }
    if (d.contains(kState)) {
        const QString v = d.value(kState);
        // Left unset here, and read only after stateFromCode has reported success.
        holidays::State s;
        if (holidays::stateFromCode(v, &s))
            st_.HolidayState = s;
        else
            errors.append({d.lineOf(kState),
                           QStringLiteral("%1 „%2“ ist kein Bundesland (BW, BY, BE, BB, HB, "
                                          "HH, HE, MV, NI, NW, RP, SL, SN, ST, SH, TH oder keins)")
                               .arg(kState, v)});
    }
    if (d.contains(kMonitorOn)) {
        const QString v = d.value(kMonitorOn);
        if (v == QLatin1String("true") || v == QLatin1String("false"))
            st_.CallMonitorOn = v == QLatin1String("true");
        else
            errors.append({d.lineOf(kMonitorOn),
                           QStringLiteral("%1 „%2“ ist weder true noch false").arg(kMonitorOn, v)});
    }
    if (d.contains(kRouterHost)) {
        const QString v = d.value(kRouterHost).trimmed();
        if (hostName(v))
            st_.RouterHost = v;
        else
            errors.append({d.lineOf(kRouterHost),
                           QStringLiteral("%1 „%2“ ist kein Rechnername").arg(kRouterHost, v)});
    }
    if (d.contains(kMonitorPort)) {
        const QString v = d.value(kMonitorPort);
        bool ok = false;
        const int port = v.trimmed().toInt(&ok);
        // "abc" fails on ok, while 70000 converts and fails on the range. The upper bound matters
        // because applyCallMonitor narrows the port to quint16, where 70000 would turn into 4464.
        if (ok && port >= 1 && port <= 65535)
            st_.CallMonitorPort = port;
        else
            errors.append(
                {d.lineOf(kMonitorPort),
                 QStringLiteral("%1 „%2“ ist kein Port (1 bis 65535)").arg(kMonitorPort, v)});
    }
    if (d.contains(kCurrency)) {
        const QString v = d.value(kCurrency);
        if (isCurrency(v))
            st_.TotalCurrency = v;
        else
            errors.append(
                {d.lineOf(kCurrency),
                 QStringLiteral("%1 „%2“ ist keine Währung (1 bis 4 Zeichen)").arg(kCurrency, v)});
    }
    // The Loaded copies are the baseline for SaveConf. Taken after the checks, they hold the kept
    // default where a value was refused, so that setting counts as unchanged and its faulty line
    // is not rewritten.
    st_.TotalCurrencyLoaded = st_.TotalCurrency;
    st_.HolidaysAutoLoaded = st_.HolidaysAuto;
    st_.HolidayStateLoaded = st_.HolidayState;
    st_.CallMonitorOnLoaded = st_.CallMonitorOn;
    st_.RouterHostLoaded = st_.RouterHost;
    st_.CallMonitorPortLoaded = st_.CallMonitorPort;
    showHolidayMarks();
    st_.Dial = dialing::readDialConf(d, &errors);
    // Set before DialLoaded is copied, so that taking over the router's host does not look like a
    // change to the dial settings.
    st_.Dial.host = st_.RouterHost;
    st_.DialLoaded = st_.Dial;
    showDialVia();
    std::sort(
        errors.begin(), errors.end(),
        [](const platform::LineError& a, const platform::LineError& b) { return a.line < b.line; });
    if (!errors.isEmpty())
        showError(platform::lineErrorText(name, errors));
}

// Carries the differences from the Loaded copies into the document LoadConf kept, then writes that
// document whole.
void TF_Gebuhr::SaveConf() {
    if (st_.NoBackup || !st_.SettingsLoaded || !st_.ConfLoaded)
        return;
    // Only a setting changed in this run is written; every other line stays as it was.
    if (st_.HolidaysAuto != st_.HolidaysAutoLoaded)
        st_.Conf.setValue(kAuto,
                          st_.HolidaysAuto ? QStringLiteral("true") : QStringLiteral("false"));
    if (st_.HolidayState != st_.HolidayStateLoaded)
        st_.Conf.setValue(kState, holidays::stateCode(st_.HolidayState));
    // The total's currency is written only when it is not the built-in DM.
    if (st_.TotalCurrency != st_.TotalCurrencyLoaded) {
        // Going back to DM takes the line out, since a missing line already means DM.
        if (st_.TotalCurrency == kBuiltInCurrency)
            st_.Conf.remove(kCurrency);
        else
            st_.Conf.setValue(kCurrency, st_.TotalCurrency);
    }
    if (st_.CallMonitorOn != st_.CallMonitorOnLoaded)
        st_.Conf.setValue(kMonitorOn,
                          st_.CallMonitorOn ? QStringLiteral("true") : QStringLiteral("false"));
    if (st_.RouterHost != st_.RouterHostLoaded)
        st_.Conf.setValue(kRouterHost, st_.RouterHost);
    if (st_.CallMonitorPort != st_.CallMonitorPortLoaded)
        st_.Conf.setValue(kMonitorPort, QString::number(st_.CallMonitorPort));
    dialing::writeDialConf(st_.Conf, st_.Dial, st_.DialLoaded);
    const bool nonDefault =
        !st_.HolidaysAuto || st_.HolidayState != holidays::State::None || st_.CallMonitorOn ||
        st_.RouterHost != kDefaultHost || st_.CallMonitorPort != kDefaultPort ||
        st_.TotalCurrency != kBuiltInCurrency || st_.Dial != dialing::DialConf();
    // With no file and every setting at its default, none is created. An existing file is written
    // even when all is back at the defaults, as it may still hold the old values.
    if (!platform::files::isPresent(conffile::fileName()) && !nonDefault)
        return;
    try {
        platform::files::atomicSave(conffile::fileName(), st_.Conf.serialize());
    } catch (const platform::Failure& f) {
        throw platform::Failure(conffile::fileName() + QStringLiteral(": ") + f.text());
    }
    // The baseline moves on only after the write succeeded. If atomicSave throws, the changes
    // still differ from it and a later call tries them again.
    st_.HolidaysAutoLoaded = st_.HolidaysAuto;
    st_.HolidayStateLoaded = st_.HolidayState;
    st_.CallMonitorOnLoaded = st_.CallMonitorOn;
    st_.RouterHostLoaded = st_.RouterHost;
    st_.CallMonitorPortLoaded = st_.CallMonitorPort;
    st_.TotalCurrencyLoaded = st_.TotalCurrency;
    st_.DialLoaded = st_.Dial;
}
