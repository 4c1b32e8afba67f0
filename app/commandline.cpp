/*
 * Sorts the command line into run, help, version or error and prints the text that goes with the
 * result. handleEarly calls parse, which reads the arguments from left to right and stops at the
 * first one that settles the outcome. argv is only read, so Qt's options are still in it for the
 * toolkit, and nothing is kept between calls.
 */
#include "app/commandline.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#ifndef DORSVAL_VERSION
#error "DORSVAL_VERSION comes from the project version"
#endif

namespace commandline {

namespace {

// Qt's options as QGuiApplication, QApplication and the xcb plug-in read them. Those with
// a value take it from the next argument.
constexpr std::array<std::string_view, 15> valueOptions = {"-platform",
                                                           "-platformpluginpath",
                                                           "-platformtheme",
                                                           "-plugin",
                                                           "-qwindowgeometry",
                                                           "-geometry",
                                                           "-qwindowicon",
                                                           "-icon",
                                                           "-qwindowtitle",
                                                           "-title",
                                                           "-session",
                                                           "-display",
                                                           "-name",
                                                           "-style",
                                                           "-stylesheet"};
// These stand alone: a value after one of them would be checked as an argument of its own.
constexpr std::array<std::string_view, 6> flagOptions = {
    "-reverse", "-testability", "-nograb", "-dograb", "-sync", "-widgetcount"};

// N is deduced, so both lists share this search; a match must be exact, including case.
template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view s) {
    for (std::string_view o : list)
        if (o == s)
            return true;
    return false;
}

std::string quoted(std::string_view s) {
    return "\u201E" + std::string(s) + "\u201C";
}

} // namespace

// The first deciding argument wins: "-sync --help" gives Help, "foo --help" gives Error at foo.
// argv[0] is skipped, so a call without arguments gives Run.
Parsed parse(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == "-h" || arg == "--help")
            return {Action::Help, {}};
        if (arg == "-v" || arg == "--version")
            return {Action::Version, {}};
        // A null or empty argument, a lone "-" and "--" end here too. The size test comes first,
        // which guarantees that arg[0] and, further down, arg[1] exist.
        if (arg.size() < 2 || arg[0] != '-' || arg == "--")
            return {Action::Error, "unerwartetes Argument " + quoted(arg)};
        // Qt reads "--name" as "-name".
        std::string_view name = arg.substr(arg[1] == '-' ? 1 : 0);
        if (among(flagOptions, name) || name.starts_with("-qmljsdebugger="))
            continue;
        // The joined form carries its own value, so the next argument is not skipped:
        // "-style=Fusion" is one argument, "-style Fusion" two.
        if (name.starts_with("-style=") || name.starts_with("-stylesheet="))
            continue;
        if (among(valueOptions, name)) {
            if (i + 1 >= argc)
                return {Action::Error, "der Option " + quoted(arg) + " fehlt ihr Wert"};
            // The value is passed over unread and may begin with a dash: in "-title --help" the
            // second word is the title, and the result is Run.
            ++i;
            continue;
        }
        return {Action::Error, "unbekannte Option " + quoted(arg)};
    }
    return {};
}

std::string usageText() {
    return "Aufruf: dorsval [Qt-Optionen]\n"
           "       dorsval --help | --version\n";
}

std::string helpText() {
    return usageText() +
           "\n"
           "Gebührenwart zählt die Gebühreneinheiten von Telefongesprächen nach dem\n"
           "eingebauten Tarif, führt ein Logbuch und ein Telefonbuch und wählt über ein Modem.\n"
           "\n"
           "Das Programm arbeitet im aktuellen Verzeichnis: dort liegen dorsval.ini\n"
           "(Einstellungen), logbuch.txt (Logbuch) und adressen.adr (Telefonbuch).\n"
           "dorsval-start startet es im Datenverzeichnis $XDG_DATA_HOME/dorsval\n"
           "(vorgegeben ~/.local/share/dorsval). Je Verzeichnis läuft nur eine Kopie: ein\n"
           "zweiter Start holt deren Fenster nach vorn und endet.\n"
           "\n"
           "Optionen:\n"
           "  -h, --help       diese Hilfe zeigen\n"
           "  -v, --version    die Version zeigen\n"
           "\n"
           "Dazu die Optionen von Qt, etwa -platform NAME, -display ANZEIGE, -style STIL.\n"
           "Mehr in der Handbuchseite dorsval(1).\n";
}

// The version is joined in as an adjacent literal, so the macro must expand to a quoted string.
std::string versionText() {
    return "Dorsval (Gebührenwart) " DORSVAL_VERSION "\n"
           "Lizenz GPL-3.0-or-later: GNU General Public License, Version 3 oder neuer.\n"
           "Dies ist freie Software: Sie dürfen sie ändern und weitergeben.\n"
           "Es gibt keine Garantie, soweit das Gesetz es zulässt.\n";
}

int handleEarly(int argc, const char* const* argv) {
    const Parsed p = parse(argc, argv);
    switch (p.action) {
    case Action::Run:
        return -1;
    case Action::Help:
        std::fputs(helpText().c_str(), stdout);
        // Output is buffered, so a failed write, as on a full disk, may show only at the flush;
        // the exit code is then 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    case Action::Version:
        std::fputs(versionText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case Action::Error:
        // The usage goes to stderr with the error, which keeps stdout empty for a calling script.
        std::fprintf(stderr, "dorsval: %s\n%s", p.error.c_str(), usageText().c_str());
        return 2;
    }
    return -1;
}

} // namespace commandline
