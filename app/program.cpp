#include "app/program.h"

#include "app/application.h"
#include "app/tf_gebuhr.h"

std::unique_ptr<TF_Gebuhr> startProgram(const platform::Services& services) {
    if (Application* app = Application::instance())
        app->setTitle(QStringLiteral("Dorsval"));
    auto w = std::make_unique<TF_Gebuhr>(services);
    if (w->quitRequested())
        return nullptr;
    if (Application* app = Application::instance())
        app->setMainWindow(w.get());
    w->show();
    w->createDialogs();
    return w;
}
