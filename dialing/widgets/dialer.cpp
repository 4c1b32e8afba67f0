#include "dialing/widgets/dialer.h"

#include "dialing/modem.h"
#include "dialing/widgets/dialdlg.h"
#include "platform/serialport.h"
#include "platform/widgets/boundary.h"
#include "platform/widgets/messageboxes.h"

#include <QLabel>
#include <QSocketNotifier>

namespace {
// Replies are read in chunks of at most this many bytes, each judged by itself.
constexpr int kReplyChunk = 128;
} // namespace

TDialer::TDialer(platform::SerialPorts& ports, platform::MessageBoxes& boxes, QObject* owner)
    : QObject(owner), ports_(ports), boxes_(boxes) {}

TDialer::~TDialer() {
    ClosePort();
}

void TDialer::Dial() {
    const QString device = dialing::deviceName(ComPort);

    Port = ports_.open(int(ComPort) + 1, nullptr);
    if (!Port) {
        boxes_.dialerError(QStringLiteral("Unable to open ") + device);
        return;
    }

    if (!InitStr.isEmpty()) {
        PortBuffer = dialing::initLine(InitStr);
        if (!Port->writeLine(PortBuffer)) {
            boxes_.dialerError(QStringLiteral("Error initializing a modem"));
            ClosePort();
            return;
        }
    }

    if (Confirm) {
        if (!boxes_.question(QStringLiteral("Nummer ") + NumberToDial +
                             QStringLiteral(". wählen?"))) {
            FConfirmed = false;
            ClosePort();
            return;
        }
        FConfirmed = true;
    }

    PortBuffer = dialing::dialLine(Method == dmPulse, NumberToDial);
    const bool dialled = Port->writeLine(PortBuffer);
    Dialled = dialled;

    // Watched from now on, also while the error box below is open.
    NotifyWindow = new QSocketNotifier(Port->fd(), QSocketNotifier::Read, this);
    connect(NotifyWindow, &QSocketNotifier::activated, this,
            [this] { platform::guarded(boxes_, [this] { HandleReply(); }); });

    if (!dialled) {
        boxes_.dialerError(QStringLiteral("Unable to dial number"));
    } else {
        QPointer<TDialerDlg> dlg = new TDialerDlg(boxes_);
        DialDialog = dlg;
        dlg->setWindowTitle(QStringLiteral("Wähle ") + NumberToDial);
        boxes_.execDialog(dlg);
        DialDialog = nullptr;
        delete dlg.data();

        if (Port) {
            // A garbled reply may have held our output with an XOFF; the hang-up must go out.
            Port->restartOutput();
            Port->writeLine(dialing::hangUpLine());
        }
    }
    ClosePort();
}

void TDialer::HangUpAndClose() {
    if (Port && Dialled) {
        Port->restartOutput();
        Port->writeLine(dialing::hangUpLine());
    }
    ClosePort();
}

void TDialer::HandleReply() {
    if (!Port || !NotifyWindow)
        return;
    bool ended = false;
    const QByteArray text = Port->read(kReplyChunk, &ended);
    if (ended) {
        // End of file or an error: the descriptor stays readable and would fire for ever.
        NotifyWindow->setEnabled(false);
        return;
    }
    const dialing::Reply reply = dialing::classifyReply(text);
    if (reply != dialing::Reply::None && DialDialog)
        DialDialog->Label1->setText(dialing::replyText(reply));
}

void TDialer::ClosePort() {
    // The notifier goes first: nothing may reach HandleReply for a closed descriptor.
    delete NotifyWindow;
    NotifyWindow = nullptr;
    Dialled = false;
    if (Port) {
        Port->close();
        Port.reset();
    }
}
