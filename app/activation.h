#pragma once

#include <string>

class QWidget;

// Brings the program to the front for a later start in the same directory: the main
// window restored when minimised, and its open modal dialog raised over it when there is
// one. The later start's start-up id (X11) or activation token (Wayland) goes with the
// request, so that a window manager that prevents focus stealing lets it through.
void bringToFront(QWidget* mainWindow, const std::string& startupId,
                  const std::string& activationToken);
