#include "app/program.h"

#include "app/application.h"
#include "app/tf_gebuhr.h"
#include "platform/filesizesignal.h"

#include <QScreen>

std::unique_ptr<TF_Gebuhr> startProgram(const platform::Services& services) {
    // Before the first file is touched.
    platform::ignoreFileSizeSignal();
    if (Application* app = Application::instance())
        app->setTitle(QStringLiteral("Dorsval"));
    auto w = std::make_unique<TF_Gebuhr>(services);
    if (w->quitRequested())
        return nullptr;
    if (Application* app = Application::instance())
        app->setMainWindow(w.get());
    // Centred on the screen when it opens.
    w->adjustSize();
    if (QScreen* screen = w->screen()) {
        QRect frame = w->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        w->move(frame.topLeft());
    }
    w->show();
    w->createDialogs();
    return w;
}
