#pragma once

#include <string>

// The command line: --help and --version print their text and end the program before it
// opens a display or touches a file; Qt's own options pass; anything else is an error.
namespace commandline {

enum class Action { Run, Help, Version, Error };

struct Parsed {
    Action action = Action::Run;
    std::string error; // one line, without the program name, for Action::Error
};

Parsed parse(int argc, const char* const* argv);

std::string usageText();
std::string helpText();
std::string versionText();

// Handles the command line before anything else runs: prints help, version or the error
// with the usage, and returns the exit code (0, or 2 for an error); -1 means run.
int handleEarly(int argc, const char* const* argv);

} // namespace commandline
