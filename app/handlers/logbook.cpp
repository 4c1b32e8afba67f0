// The main window's logbook and memo handlers: CreateLogbook, WriteCallRecord,
// Abrechnen1Click, B_LogbuchClick, M_ansehen1Click, M_MemoClick, B_MemoClick.
#include "logbook/logbook.h"
#include "app/tf_gebuhr.h"
#include "launcher/execfile.h"
#include "logbook/widgets/memodlg.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/programstart.h"
#include "platform/widgets/messageboxes.h"

#include <QAction>
#include <QPushButton>

namespace files = platform::files;

void TF_Gebuhr::CreateLogbook() {
    const QString name = st_.logbookFile();
    files::createEmpty(name);
    files::appendLines(name, logbook::headerLines());
}

void TF_Gebuhr::WriteCallRecord() {
    if (!st_.LogThisCall)
        return;
    QList<QByteArray> lines{logbook::fileLine(
        logbook::recordLine(st_.CallStart, sv_.clock->now().time(), st_.ElapsedText, st_.UnitsText,
                            st_.ChargeText, st_.CallNumberText, sv_.regional))};
    // A logbook that has gone stays gone until the next start-up; the record is dropped.
    const QString name = st_.logbookFile();
    if (!files::isPresent(name))
        return;
    if (st_.MemoOn.value() && st_.MemoAnswer == GebuhrState::Answer::Yes)
        lines << logbook::fileLine(logbook::memoLine(st_.CallNameText, st_.MemoText));
    files::appendLines(name, lines);
    statisticsLogbookChanged();
}

void TF_Gebuhr::Abrechnen1Click() {
    const QString name = st_.logbookFile();
    const bool written = guarded([&] {
        if (files::isPresent(name))
            files::appendLines(
                name, {logbook::fileLine(logbook::totalLine(st_.TotalDM, totalFormat())), {}});
    });
    statisticsLogbookChanged();
    if (!written)
        return;
    st_.TotalDM = 0;
    showGesamt(st_.TotalDM);
    // The next total is collected in the currency of the table in force.
    st_.TotalCurrency = tableCurrency();
    showCurrencies();
}

void TF_Gebuhr::B_LogbuchClick() {
    if (!files::isPresent(st_.logbookFile()))
        return;
    if (!sv_.boxes->question(QStringLiteral("Logbuch löschen?")))
        return;
    sv_.boxes->notice(QStringLiteral("   Logbuch gelöscht!   "));
    guarded([this] { CreateLogbook(); });
    statisticsLogbookChanged();
}

void TF_Gebuhr::M_ansehen1Click() {
    ExecFile1->FileName = st_.EditorProgram;
    // One argument for the editor, whatever the name holds; a leading "-" would make it an
    // option, so such a name goes as the same file under "./". The editor gets the file the
    // records go into, whatever the letter case of its name in the settings.
    const QString name = files::resolve(st_.logbookFile());
    ExecFile1->Parameters = platform::quoteArgument(
        name.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + name : name);
    ExecFile1->FilePath.clear();
    ExecFile1->Execute();
}

// The click has moved the mark; the setting follows it.
void TF_Gebuhr::M_MemoClick() {
    st_.MemoOn.set(M_Memo->isChecked());
}

void TF_Gebuhr::B_MemoClick() {
    st_.MemoOn.set(true);
    st_.LogThisCall = true;
    B_Memo->setEnabled(false);
}
