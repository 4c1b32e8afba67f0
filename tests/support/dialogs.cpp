/*
 * Drives the program's own dialogs by their real controls. One answer works on the shown dialog
 * without a modal loop, the other queues its click and then enters exec().
 */
#include "support/dialogs.h"

#include "logbook/widgets/memodlg.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

std::function<int(QDialog*)> memoOk(const QString& memo) {
    return [memo](QDialog* d) {
        auto* m = qobject_cast<TMemoDlg*>(d);
        EXPECT_NE(m, nullptr) << d->objectName().toStdString();
        // ASSERT_ cannot be used in a function that returns a value, so a wrong dialog is reported
        // and answered as Rejected.
        if (!m)
            return int(QDialog::Rejected);
        m->show();
        m->E_Memo->setPlainText(memo);
        m->OKBtn->click();
        return m->result();
    };
}

int takeOverByOk(QDialog* d, QString* label) {
    if (label)
        *label = d->findChild<QLabel*>(QStringLiteral("Label1"))->text();
    // Queued before exec() blocks, so the click arrives once the modal loop runs.
    QTimer::singleShot(0, d,
                       [d] { d->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click(); });
    // Never hang the test run if the dialog refuses to close.
    QTimer::singleShot(5000, d, [d] {
        ADD_FAILURE() << "the take-over dialog did not close";
        d->done(QDialog::Rejected);
    });
    return d->exec();
}
