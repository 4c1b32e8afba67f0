/*
 * Passes this object's clock, boxes and other services to startProgram and owns the window that
 * comes back.
 */
#include "support/programrun.h"

#include "app/application.h"
#include "app/program.h"
#include "support/appfixture.h"

ProgramRun::ProgramRun()
    : clock(wednesdayAt(10, 0)), boxes([] {
          // Looked up at each call; without an Application the title is empty.
          Application* app = Application::instance();
          return app ? app->title() : QString();
      }) {}

// window_ is declared last, so it is destroyed before the services it was given.
ProgramRun::~ProgramRun() = default;

TF_Gebuhr* ProgramRun::start() {
    platform::Services sv = platform::Services::of(clock, boxes, disk, sound, serial, starter);
    sv.regional = platform::RegionalSettings::german();
    window_ = startProgram(sv);
    return window_.get();
}
