// The main window's holiday handlers: the "Feiertage" menu and the box that follows the date.
#include "metering/holidays.h"
#include "app/tf_gebuhr.h"
#include "platform/errors.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QSignalBlocker>

void TF_Gebuhr::buildHolidayMenu() {
    M_Feiertage = Optionen1->addMenu(QStringLiteral("&Feiertage"));
    M_Feiertage->setObjectName(QStringLiteral("M_Feiertage"));
    M_Feiertage->menuAction()->setObjectName(QStringLiteral("M_Feiertage_action"));
    C_FeiertagAuto = M_Feiertage->addAction(QStringLiteral("&automatisch"));
    C_FeiertagAuto->setObjectName(QStringLiteral("C_FeiertagAuto"));
    C_FeiertagAuto->setCheckable(true);
    connect(C_FeiertagAuto, &QAction::triggered, this, entry([this] { C_FeiertagAutoClick(); }));

    M_Bundesland = M_Feiertage->addMenu(QStringLiteral("&Bundesland"));
    M_Bundesland->setObjectName(QStringLiteral("M_Bundesland"));
    M_Bundesland->menuAction()->setObjectName(QStringLiteral("M_Bundesland_action"));
    const QList<holidays::StateInfo>& states = holidays::stateList();
    // M_Land gets its actions in the order of stateList(), so one index serves both.
    // showHolidayMarks and M_LandClick rely on that.
    for (int i = 0; i < states.size(); ++i) {
        QAction* a = M_Bundesland->addAction(states[i].name);
        a->setObjectName(QStringLiteral("M_Land_") + states[i].code);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, entry([this, i] { M_LandClick(i); }));
        M_Land.append(a);
        if (i == 0)
            M_Bundesland->addSeparator();
    }
    // Comes last, as it walks the finished M_Land list.
    showHolidayMarks();
}

void TF_Gebuhr::showHolidayMarks() {
    showMark(C_FeiertagAuto, st_.HolidaysAuto);
    const QList<holidays::StateInfo>& states = holidays::stateList();
    for (int i = 0; i < M_Land.size(); ++i)
        showMark(M_Land[i], states[i].state == st_.HolidayState);
}

// Zeit2Timer calls this before it rates and then reads C_Feiertag, so a new holiday counts in the
// same pass.
void TF_Gebuhr::followHoliday(const QDate& today, bool rereadOwn) {
    if (!st_.HolidaysAuto)
        return;
    platform::LineErrors errors;
    QString readError;
    // An invalid HolidayDay means nothing has been worked out yet, or that C_FeiertagAutoClick has
    // reset it; either way the user's own dates are looked at again.
    if (rereadOwn || !st_.HolidayDay.isValid()) {
        try {
            QByteArray bytes;
            bool present = false;
            // When reload returns false, the dates parsed earlier stay in force.
            if (st_.OwnHolidaysFile.reload(&bytes, &present)) {
                holidays::OwnDates own = holidays::parseOwnDates(bytes);
                st_.OwnHolidays = std::move(own.dates);
                errors = std::move(own.errors);
            }
        } catch (const platform::Failure& f) {
            // An unreadable file drops the user's own dates, leaving the state's holidays. The
            // message waits until the box has been updated.
            st_.OwnHolidays.clear();
            readError = f.text();
        }
    }
    // A box set by hand stays until the date, or what the date is, changes.
    const QStringList names = holidays::namesOn(today, st_.HolidayState, st_.OwnHolidays);
    // Say the user unticks the box on a holiday: later calls that day find the same date and names
    // and leave it alone. The next day the date differs and the box is set afresh.
    if (today != st_.HolidayDay || names != st_.HolidayNames) {
        st_.HolidayDay = today;
        st_.HolidayNames = names;
        C_Feiertag->setChecked(!names.isEmpty());
        C_Feiertag->setToolTip(names.isEmpty() ? QString()
                                               : QStringLiteral("Feiertag: ") +
                                                     names.join(QStringLiteral(", ")));
    }
    // Reported once per change of the file: it is read again only after the next change.
    const QString file = st_.OwnHolidaysFile.name();
    if (!readError.isEmpty())
        showError(file + QStringLiteral(": ") + readError);
    else if (!errors.isEmpty())
        showError(platform::lineErrorText(file, errors));
}

void TF_Gebuhr::C_FeiertagAutoClick() {
    st_.HolidaysAuto = !st_.HolidaysAuto;
    showHolidayMarks();
    // Off: the box is the user's alone, as it stands. On: it follows today at once.
    st_.HolidayDay = QDate();
    // With day and names cleared, the next followHoliday cannot match them and sets the box
    // whatever it shows.
    st_.HolidayNames.clear();
    if (!st_.HolidaysAuto) {
        // The tooltip names a holiday found automatically, so it goes when the box is no longer
        // followed.
        C_Feiertag->setToolTip(QString());
        return;
    }
    // Makes the file count as changed, so that the pass started below reads it again even if it
    // was parsed before.
    st_.OwnHolidaysFile.invalidate();
    Zeit2Timer();
}

void TF_Gebuhr::M_LandClick(int index) {
    // value() gives a default entry for an index outside the list, where operator[] would be
    // invalid.
    st_.HolidayState = holidays::stateList().value(index).state;
    showHolidayMarks();
    // The date is the same, so the box changes only if the new state has other holiday names
    // today. With the automatic off, the state is just stored.
    if (st_.HolidaysAuto)
        Zeit2Timer();
}
