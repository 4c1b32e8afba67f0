// Dialling without a modem on the real main window: through the fake TR-064 router on
// 127.0.0.1 (the real network code, digest and all) and through a fake tel: handler
// registered in a temporary XDG data directory.
#include "support/appfixture.h"
#include "support/eventwait.h"
#include "support/fakerouter.h"
#include "support/inilines.h"

#include "dialing/widgets/dialdlg.h"
#include "dialing/widgets/passworddlg.h"
#include "dialing/widgets/routerdlg.h"
#include "phonebook/widgets/comboboxes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Presses a button of a dialog from inside its real modal loop.
int pressIn(QDialog* d, const char* button) {
    // Queued before exec(), the zero timer fires only once the dialog's modal loop is running, so
    // the click can end that loop. A click made here directly would come before there was a loop
    // to leave.
    QTimer::singleShot(0, d, [d, button] {
        auto* b = d->findChild<QPushButton*>(QLatin1String(button));
        EXPECT_NE(b, nullptr) << button;
        // EXPECT_NE records the failure but goes on, so the pointer still needs its check. With no
        // button to press, the watchdog below closes the dialog.
        if (b)
            b->click();
    });
    // Watchdog: a dialog that ignores its button would otherwise hold exec() and the whole test
    // run. With d as the context object, the timer is dropped if the dialog is destroyed first.
    QTimer::singleShot(8000, d, [d] {
        ADD_FAILURE() << "the dialog did not close";
        d->done(QDialog::Rejected);
    });
    return d->exec();
}

const QString kKey = QStringLiteral("router dorsval@%1");

} // namespace

// Common ground of the dialling tests: settings are written first, then the window is started, the
// expected boxes are queued in the order they will appear, and dial() runs them through.
class RouterDialTest : public AppFixture {
protected:
    // Both files have to exist before start(), so that the window comes up with the chosen way of
    // dialling.
    TF_Gebuhr* startVia(const QByteArray& conf) {
        writeFile("dorsval.ini", IniLines{}.bytes());
        writeFile("dorsval.conf", conf);
        return start();
    }
    // Puts the password into the store beforehand, so no password dialog has to be queued. Lines
    // passed in "more" are appended as they are and must bring their own line end.
    TF_Gebuhr* startRouter(const FakeRouter& r, const QByteArray& more = {}) {
        secrets.secrets.insert(kKey.arg(r.host()), QStringLiteral("geheim"));
        return startVia("waehlen.ueber=router\nrouter.host=" + r.host().toUtf8() +
                        "\nrouter.benutzer=dorsval\n" + more);
    }
    // Presses Wählen with a number and waits until every queued box was answered and the
    // dial has ended.
    void dial(TF_Gebuhr* w, const QString& number) {
        w->E_Nummer->setText(number);
        click("B_Dial");
        // The click may return before the dial is over, so events are handled here until the queue
        // is empty. The short spin afterwards lets the step that follows the last answer run, such
        // as starting the meter.
        EXPECT_TRUE(waitUntil([this] { return boxes.allAnswered(); }, 15000)) << "boxes left";
        spin(50);
    }
    // Gives an empty text when no box was shown, so a caller's text check fails instead of reading
    // from an empty list.
    QString lastText() const {
        return boxes.shown().isEmpty() ? QString() : boxes.shown().last().text;
    }
    // The caption of the start button serves as the sign of a running call.
    bool metering(TF_Gebuhr* w) const { return w->B_Start->text() == QStringLiteral("&Stop!"); }
};

TEST_F(RouterDialTest, DialsThroughTheRouterAndStartsTheMeter) {
    FakeRouter router;
    ASSERT_TRUE(router.running());
    TF_Gebuhr* w = startRouter(router);
    // The boxes are answered in this order: whether to dial, the dialler dialog, whether the party
    // was reached. The last yes is what starts the meter.
    boxes.expectQuestion(true);
    QString title, label;
    boxes.expectDialog([&](QDialog* d) {
        title = d->windowTitle();
        label = d->findChild<QLabel*>(QStringLiteral("Label1"))->text();
        // The router has been asked before the dialog shows.
        EXPECT_EQ(router.record(), QStringList{QStringLiteral("X_AVM-DE_DialNumber 0301234")});
        return pressIn(d, "BitBtn1");
    });
    boxes.expectQuestion(true);
    dial(w, QStringLiteral("030 12-34"));
    // A question is listed by its text, a dialog by its name. The messages keep the number as
    // typed, "030 12-34", while the router gets "0301234" without the blank and the hyphen.
    EXPECT_EQ(boxes.texts(),
              (QStringList{QStringLiteral("Nummer 030 12-34. wählen?"), QStringLiteral("DialerDlg"),
                           QStringLiteral("Teilnehmer 030 12-34 erreicht?")}));
    EXPECT_EQ(title, QStringLiteral("Wähle 030 12-34"));
    EXPECT_EQ(label, QStringLiteral("Bitte Gespräch übernehmen!"));
    EXPECT_EQ(router.record(), QStringList{QStringLiteral("X_AVM-DE_DialNumber 0301234")});
    EXPECT_TRUE(metering(w));
    // The typed number with five blanks in front, 14 characters in all.
    EXPECT_EQ(w->state().CallNumberText, QStringLiteral("     030 12-34"));
}

TEST_F(RouterDialTest, AbbruchAndEscapeHangUpAndMeterNothing) {
    for (const char* how : {"BitBtn2", "Escape"}) {
        SCOPED_TRACE(how);
        // A new router for each round starts with an empty record, so the count of two requests
        // below belongs to this round alone.
        FakeRouter router;
        TF_Gebuhr* w = startRouter(router);
        boxes.clear();
        boxes.expectQuestion(true);
        boxes.expectDialog([how](QDialog* d) {
            if (QLatin1String(how) == QLatin1String("BitBtn2"))
                return pressIn(d, "BitBtn2");
            // Posted rather than called, because reject() has to arrive while exec() is running.
            QTimer::singleShot(0, d, [d] { d->reject(); }); // what Escape and the close box do
            return d->exec();
        });
        dial(w, QStringLiteral("0301234"));
        // The hang-up request may reach the router after the dialog has closed, so the test waits
        // for the second entry before it compares the order of the two.
        EXPECT_TRUE(waitUntil([&] { return router.record().size() == 2; }));
        EXPECT_EQ(router.record(), (QStringList{QStringLiteral("X_AVM-DE_DialNumber 0301234"),
                                                QStringLiteral("X_AVM-DE_DialHangup")}));
        EXPECT_FALSE(metering(w));
        // Ends this round's window while its router still exists, and before the next round starts
        // another.
        stop();
    }
}

TEST_F(RouterDialTest, FailuresAreSaidInWordsAndMeterNothing) {
    // mode selects how the fake router misbehaves, password is the one the router expects, and
    // words is a part of the message that must appear. The mode "ok" with "falsch" is thus a
    // working router that turns down the "geheim" it is sent.
    const struct {
        const char* mode;
        const char* password;
        const char* words;
    } cases[] = {
        {"refuse", "geheim", "lehnt Benutzername oder Passwort ab"},
        {"ok", "falsch", "lehnt Benutzername oder Passwort ab"}, // 401 after the digest
        {"fault820", "geheim", "TR-064-Fehler 820: Internal Error). Ist die Wählhilfe"},
        {"fault606", "geheim", "TR-064-Fehler 606"},
        {"big", "geheim", "über 1 MiB"},
        {"broken", "geheim", "keine lesbare TR-064-Antwort"},
        {"html", "geheim", "nicht mit XML (Inhaltstyp „text/html“)"},
        {"redirect", "geheim", "leitet die Anfrage um (HTTP 302)"},
        {"nodesc", "geheim", "bietet keine Wählhilfe an"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        FakeRouter::Options o;
        o.mode = QLatin1String(c.mode);
        o.password = QLatin1String(c.password);
        FakeRouter router(o);
        ASSERT_TRUE(router.running());
        // The router checks for its own password; the program sends "geheim".
        TF_Gebuhr* w = startRouter(router);
        boxes.clear();
        boxes.expectQuestion(true);
        // The error box takes the place of the dialler dialog, and no question about reaching the
        // party is queued after it.
        boxes.expectDialerError();
        dial(w, QStringLiteral("0301234"));
        EXPECT_TRUE(lastText().contains(QString::fromUtf8(c.words))) << lastText().toStdString();
        EXPECT_FALSE(metering(w));
        // A failed dial leaves no number behind for a call.
        EXPECT_EQ(w->state().CallNumberText, QString());
        stop();
    }
}

TEST_F(RouterDialTest, AnUnreachableOrSilentRouterDoesNotHangTheWindow) {
    // The router lives just long enough to be given a port. Once the inner scope ends nobody
    // listens there, so the first host refuses the connection, while the second accepts it and
    // stays slow to answer.
    int closedPort = 0;
    {
        FakeRouter gone;
        closedPort = gone.port();
    }
    FakeRouter::Options slow;
    slow.mode = QStringLiteral("slow");
    FakeRouter silent(slow);
    for (const QString& host : {QStringLiteral("127.0.0.1:%1").arg(closedPort), silent.host()}) {
        secrets.secrets.insert(kKey.arg(host), QStringLiteral("geheim"));
        // startVia() is used because the first host no longer has a router object that
        // startRouter() could take; the password is therefore stored by hand above.
        TF_Gebuhr* w = startVia(
            "waehlen.ueber=router\nrouter.benutzer=dorsval\nrouter.host=" + host.toUtf8() + "\n");
        boxes.clear();
        boxes.expectQuestion(true);
        boxes.expectDialerError();
        // The steps of dial() are written out here so that the click and the whole wait can be
        // timed separately.
        QElapsedTimer t;
        t.start();
        w->E_Nummer->setText(QStringLiteral("0301234"));
        click("B_Dial");
        // The click returns at once; the window keeps handling events meanwhile.
        EXPECT_LT(t.elapsed(), 1000);
        EXPECT_TRUE(waitUntil([this] { return boxes.allAnswered(); }, 15000));
        // Tighter than the 15 s allowed for waiting: an error that comes, but only after 8 s,
        // still fails the test.
        EXPECT_LT(t.elapsed(), 8000);
        EXPECT_TRUE(lastText().contains(host == silent.host() ? QStringLiteral("antwortet nicht")
                                                              : QStringLiteral("nicht erreichbar")))
            << lastText().toStdString();
        EXPECT_FALSE(metering(w));
        stop();
    }
}

TEST_F(RouterDialTest, WithoutASecretStoreThePasswordIsAskedAtEachDialAndSaidWhy) {
    FakeRouter router;
    // Set before the start, so the store is unusable from the first dial on. No password is put
    // into it either, which leaves the dialog as the only source.
    secrets.broken = true;
    TF_Gebuhr* w = startVia("waehlen.ueber=router\nrouter.benutzer=dorsval\nrouter.host=" +
                            router.host().toUtf8() + "\n");
    for (int round = 0; round < 2; ++round) {
        boxes.clear();
        boxes.expectQuestion(true);
        QString why;
        boxes.expectDialog([&](QDialog* d) {
            auto* p = qobject_cast<TPasswortDlg*>(d);
            EXPECT_NE(p, nullptr);
            // The lambda has to return an int, so an ASSERT cannot leave it; a wrong dialog is
            // turned down by hand instead.
            if (!p)
                return int(QDialog::Rejected);
            why = p->L_Grund->text();
            p->E_Passwort->setText(QStringLiteral("geheim"));
            return pressIn(d, "OKBtn");
        });
        boxes.expectDialog([](QDialog* d) { return pressIn(d, "BitBtn1"); });
        // Answered with no, so no meter is running when the second round dials in the same window.
        boxes.expectQuestion(false);
        dial(w, QStringLiteral("0301234"));
        EXPECT_TRUE(why.startsWith(QStringLiteral("Kein Schlüsselbund des Desktops erreichbar "
                                                  "(No such interface)")))
            << why.toStdString();
    }
    // Both rounds got through to the router with the typed password, and no write to the broken
    // store was counted.
    EXPECT_EQ(router.record().size(), 2);
    EXPECT_EQ(secrets.writes, 0);
}

TEST_F(RouterDialTest, APasswordTypedAtTheDialIsKeptOnceTheRouterTookIt) {
    FakeRouter router;
    TF_Gebuhr* w = startVia("waehlen.ueber=router\nrouter.benutzer=dorsval\nrouter.host=" +
                            router.host().toUtf8() + "\n");
    boxes.expectQuestion(true);
    boxes.expectDialog([](QDialog* d) {
        static_cast<TPasswortDlg*>(d)->E_Passwort->setText(QStringLiteral("geheim"));
        return pressIn(d, "OKBtn");
    });
    boxes.expectDialog([](QDialog* d) { return pressIn(d, "BitBtn1"); });
    boxes.expectQuestion(false);
    dial(w, QStringLiteral("0301234"));
    // Saving may follow the end of the dial, so the write is waited for. The count of one also
    // shows that the password was not stored twice.
    EXPECT_TRUE(waitUntil([this] { return secrets.writes == 1; }));
    EXPECT_EQ(secrets.secrets.value(kKey.arg(router.host())), QStringLiteral("geheim"));
    // Nowhere in the files the program wrote.
    click("B_Ende");
    for (const char* name : {"dorsval.ini", "dorsval.conf", "logbuch.txt", "adressen.adr"})
        EXPECT_FALSE(readFile(name).contains("geheim")) << name;
}

TEST_F(RouterDialTest, WithTheCallMonitorOnNoQuestionFollows) {
    FakeRouter router;
    TF_Gebuhr* w = startRouter(router, "anrufmonitor.aktiv=true\n");
    boxes.expectQuestion(true);
    boxes.expectDialog([](QDialog* d) { return pressIn(d, "BitBtn1"); });
    dial(w, QStringLiteral("0301234"));
    // Just the question before dialling and the dialler dialog. The dial by itself does not start
    // the meter here.
    EXPECT_EQ(boxes.texts().size(), 2);
    EXPECT_FALSE(metering(w));
}

TEST_F(RouterDialTest, HttpsPinsTheCertificateTheUserConfirmed) {
    FakeRouter::Options o;
    o.https = true;
    FakeRouter first(o);
    ASSERT_TRUE(first.running());
    TF_Gebuhr* w = startRouter(first, "router.https=true\n");
    // Four boxes on the first dial: whether to dial, the fingerprint, the dialler dialog, whether
    // the party was reached. The number goes out only after the fingerprint was accepted.
    boxes.expectQuestion(true);
    boxes.expectQuestion(true); // the fingerprint
    boxes.expectDialog([](QDialog* d) { return pressIn(d, "BitBtn1"); });
    boxes.expectQuestion(false);
    dial(w, QStringLiteral("0301234"));
    // Must stop the test on a mismatch, since the second box is read by its index next.
    ASSERT_EQ(boxes.shown().size(), 4);
    const QString asked = boxes.shown()[1].text;
    EXPECT_TRUE(asked.contains(QStringLiteral("SHA-256-Fingerabdruck:\n"))) << asked.toStdString();
    const QString pin = w->state().Dial.certificate;
    // A SHA-256 value has 32 bytes: two hex digits each and 31 separators between them give 64 +
    // 31 = 95 characters, which is 32 * 3 - 1.
    EXPECT_EQ(pin.size(), 32 * 3 - 1);
    EXPECT_TRUE(asked.contains(pin));
    EXPECT_EQ(first.record(), QStringList{QStringLiteral("X_AVM-DE_DialNumber 0301234")});

    // Pinned: the next dial asks nothing more.
    boxes.clear();
    boxes.expectQuestion(true);
    boxes.expectDialog([](QDialog* d) { return pressIn(d, "BitBtn1"); });
    boxes.expectQuestion(false);
    dial(w, QStringLiteral("0301234"));
    EXPECT_EQ(first.record().size(), 2);
    click("B_Ende");
    EXPECT_TRUE(readFile("dorsval.conf").contains("router.zertifikat=" + pin.toLatin1()));

    // Another certificate on the same address is refused without a question.
    o.certName = QStringLiteral("b");
    // The first router is still running, so this one gets a port of its own. Its password is
    // stored under that host, and the settings pair the new host with the first router's pin.
    FakeRouter other(o);
    secrets.secrets.insert(kKey.arg(other.host()), QStringLiteral("geheim"));
    writeFile("dorsval.conf", "waehlen.ueber=router\nrouter.benutzer=dorsval\nrouter.https=true\n"
                              "router.host=" +
                                  other.host().toUtf8() + "\nrouter.zertifikat=" + pin.toLatin1() +
                                  "\n");
    stop();
    w = start();
    boxes.clear();
    boxes.expectQuestion(true);
    boxes.expectDialerError();
    dial(w, QStringLiteral("0301234"));
    EXPECT_TRUE(lastText().contains(QStringLiteral("anderes Zertifikat")))
        << lastText().toStdString();
    // The refusal comes before the dial request, so the number never reaches the router with the
    // other certificate.
    EXPECT_TRUE(other.record().isEmpty());
}

TEST_F(RouterDialTest, TheRouterDialogShowsAndChangesTheTelephoneThatRings) {
    FakeRouter router;
    startRouter(router);
    QStringList items;
    QString hint;
    boxes.expectDialog([&](QDialog* d) {
        auto* r = qobject_cast<TRouterDlg*>(d);
        EXPECT_NE(r, nullptr);
        if (!r)
            return int(QDialog::Rejected);
        // Shown without exec(), as this lambda drives the dialog itself and waitUntil() handles
        // the events in between.
        r->show();
        // With user and stored password the router is asked at once.
        EXPECT_TRUE(waitUntil([r] { return r->C_Telefon->count() == 3; }));
        for (int i = 0; i < r->C_Telefon->count(); ++i)
            items << r->C_Telefon->itemText(i);
        hint = r->L_Hinweis->text();
        r->C_Telefon->setCurrentIndex(1);
        // Typed again: it is the router's password, so the change goes through with it.
        r->E_Passwort->setText(QStringLiteral("geheim"));
        r->OKBtn->click();
        // OK does not have to close the dialog at once: the change goes to the router first, so
        // the result is waited for.
        EXPECT_TRUE(waitUntil([r] { return r->result() == QDialog::Accepted; }));
        return r->result();
    });
    trigger("M_Router");
    EXPECT_EQ(items, (QStringList{QStringLiteral("Küche"), QStringLiteral("Wohnzimmer"),
                                  QStringLiteral("ISDN-Telefon")}));
    EXPECT_EQ(hint, QStringLiteral("Es klingelt „Küche“."));
    EXPECT_TRUE(router.record().contains(QStringLiteral("X_AVM-DE_DialSetConfig Wohnzimmer")));
    // startRouter() filled the store directly, which does not count as a write. The one counted
    // here comes from the password typed into the dialog.
    EXPECT_EQ(secrets.writes, 1);
    EXPECT_EQ(secrets.secrets.value(kKey.arg(router.host())), QStringLiteral("geheim"));
}

TEST_F(RouterDialTest, TheChoiceIsExclusiveAndOnlyAChangeIsWritten) {
    // Without a dorsval.conf the window starts on its default, the modem.
    writeFile("dorsval.ini", IniLines{}.bytes());
    TF_Gebuhr* w = start();
    EXPECT_TRUE(w->M_UeberModem->isChecked());
    trigger("M_UeberDesktop");
    EXPECT_FALSE(w->M_UeberModem->isChecked());
    EXPECT_TRUE(w->M_UeberDesktop->isChecked());
    EXPECT_FALSE(w->M_UeberRouter->isChecked());
    trigger("M_UeberDesktop"); // a second pick keeps the mark
    EXPECT_TRUE(w->M_UeberDesktop->isChecked());
    trigger("M_UeberModem");
    click("B_Ende");
    // Back at the default: no dorsval.conf appears.
    EXPECT_FALSE(exists("dorsval.conf"));

    w = start();
    trigger("M_UeberDesktop");
    click("B_Ende");
    // The whole file is compared, so a setting left at its default must not appear beside the
    // changed one.
    EXPECT_EQ(readFile("dorsval.conf"), QByteArray("waehlen.ueber=desktop\n"));
}

// Points the desktop's lookup of link handlers at a temporary directory, so that the result does
// not depend on the applications installed on the machine. Without registerHandler() there is no
// tel: handler to be found.
class DesktopDialTest : public RouterDialTest {
protected:
    DesktopDialTest() {
        QDir().mkpath(xdg_.filePath(QStringLiteral("data/applications")));
        QDir().mkpath(xdg_.filePath(QStringLiteral("config")));
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS",
                                 "XDG_CONFIG_DIRS", "DISPLAY", "BROWSER"})
            saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("XDG_DATA_HOME", xdg_.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", xdg_.filePath(QStringLiteral("config")).toUtf8());
        // This directory is never created, which keeps the system-wide handlers out of the search.
        qputenv("XDG_DATA_DIRS", xdg_.filePath(QStringLiteral("none")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", xdg_.filePath(QStringLiteral("none")).toUtf8());
        // The command "false" does nothing and reports failure, so falling back to a browser
        // cannot pass for a successful dial.
        qputenv("BROWSER", "false");
        // xdg-open looks for a handler only where a display is named.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("DISPLAY", ":0");
    }
    // The environment belongs to the whole test process, so later tests would inherit the
    // temporary paths if they were not put back.
    ~DesktopDialTest() override {
        for (const auto& s : saved_) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    // A tel: handler that records its argument.
    void registerHandler() {
        const QString script = xdg_.filePath(QStringLiteral("fake-phone.sh"));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Appends each argument on a line of its own. A single line in the file therefore shows
        // that the handler was run once and with one argument.
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + got().toUtf8() + "\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile desktop(xdg_.filePath(QStringLiteral("data/applications/fake-phone.desktop")));
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
        // The desktop puts the link in place of %u. The MimeType line offers the program for tel:
        // links, and mimeapps.list below makes it the default.
        desktop.write("[Desktop Entry]\nType=Application\nName=Fake phone\nExec=" +
                      script.toUtf8() + " %u\nMimeType=x-scheme-handler/tel;\n");
        desktop.close();
        QFile apps(xdg_.filePath(QStringLiteral("config/mimeapps.list")));
        ASSERT_TRUE(apps.open(QIODevice::WriteOnly));
        apps.write("[Default Applications]\nx-scheme-handler/tel=fake-phone.desktop\n");
    }
    QString got() const { return xdg_.filePath(QStringLiteral("got")); }

    QTemporaryDir xdg_;
    // "set" tells an unset variable from an empty one, as qgetenv() gives an empty value for both.
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    QList<Saved> saved_;
};

TEST_F(DesktopDialTest, OpensTheTelLinkAndAsksWhetherThePartyWasReached) {
    registerHandler();
    TF_Gebuhr* w = startVia("waehlen.ueber=desktop\n");
    // Two questions and no dialog between them: this way of dialling hands the link over and then
    // asks at once.
    boxes.expectQuestion(true);
    boxes.expectQuestion(true);
    dial(w, QStringLiteral("+49 30 1234-5"));
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("Nummer +49 30 1234-5. wählen?"),
                                          QStringLiteral("Teilnehmer +49 30 1234-5 erreicht?")}));
    // The handler is a separate process, so its file may appear after the dial has ended. The
    // short spin leaves it time to finish writing the line.
    EXPECT_TRUE(waitUntil([this] { return QFile::exists(got()); }, 5000));
    spin(100);
    QFile f(got());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The leading plus is kept, while blanks and the hyphen are dropped: "+49 30 1234-5" becomes
    // "+493012345".
    EXPECT_EQ(f.readAll(), QByteArray("tel:+493012345\n"));
    EXPECT_TRUE(metering(w));
}

TEST_F(DesktopDialTest, WithoutAHandlerTheMessageSaysWhatToSet) {
    TF_Gebuhr* w = startVia("waehlen.ueber=desktop\n");
    boxes.expectQuestion(true);
    boxes.expectDialerError();
    dial(w, QStringLiteral("0301234"));
    EXPECT_TRUE(lastText().contains(QStringLiteral("x-scheme-handler/tel")))
        << lastText().toStdString();
    EXPECT_FALSE(metering(w));
    // No number at all: said before anything is asked.
    boxes.clear();
    // "Nummer" contains no digit to dial. Only the error is queued, and the count of one box
    // confirms that the question whether to dial was left out.
    boxes.expectDialerError();
    dial(w, QStringLiteral("Nummer"));
    EXPECT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(lastText().startsWith(QStringLiteral("„Nummer“ ist keine Rufnummer")))
        << lastText().toStdString();
}
