/*
 * Chooses what a run does from its arguments, in a fixed order: the boot-time route restore, then
 * the command-line reports, then the version or a usage error, and only then the window. Each
 * earlier branch returns before CLarkspurApp is constructed, so a run without a display still ends
 * with the program's own message.
 */
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/Version.h"
#include "app/main/LarkspurApp.h"
#include "app/main/ReportVerbs.h"
#include "app/main/StartArguments.h"
#include "app/report/ReportCommand.h"
#include "netcfg/PersistentRoutes.h"
#include "netcfg/RestoreRoutes.h"

int main(int argc, char** argv) {
    // The boot-time unit's call: the persistent routes back, no window.
    if (argc == 2 && std::strcmp(argv[1], "--restore-routes") == 0)
        return RestorePersistentRoutes(std::cout, std::cerr, CPersistentRoutes::DefaultPath());
    // The command line runs before any Qt application object exists: it needs
    // no display and no platform plugin.
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (report::IsCommandLine(words)) {
        // Verbs must be in the registry before RunCommandLine looks one up, and the rule file must
        // be open before a verb reads it.
        RegisterReportVerbs();
        OpenRuleFileForReports();
        return report::RunCommandLine(words, std::cout, std::cerr);
    }
    const StartDecision start = DecideStart(words);
    switch (start.request) {
    case StartRequest::kVersion:
        std::cout << "larkspur " << kProgramVersion << "\n";
        return 0;
    case StartRequest::kUsage:
        std::cerr << "larkspur: unknown option '" << start.unknown << "'\nTry 'larkspur --help'.\n";
        return 2;
    case StartRequest::kWindow:
        break;
    }
    // An explicit -platform, such as offscreen, lets the toolkit start without DISPLAY, so the
    // session check is skipped for it.
    if (!start.platformGiven && !HasGraphicalSession()) {
        std::cerr << "larkspur: the window needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                     "'larkspur report' prints every tool's report without one (see 'larkspur --help').\n";
        return 1;
    }
    CLarkspurApp app;
    return app.InitInstance(argc, argv);
}
