#include "app/program.h"

#include "app/application.h"
#include "app/tf_gebuhr.h"
#include "platform/filesizesignal.h"
#include "platform/widgets/windowplace.h"

#include <QLayout>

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
    // A fixed size as the window manager sees it (minimum = maximum), so it offers neither
    // resizing nor maximising; centred on the screen with its frame.
    w->layout()->setSizeConstraint(QLayout::SetFixedSize);
    w->adjustSize();
    platform::centreOnScreen(w.get());
    w->show();
    w->createDialogs();
    return w;
}
