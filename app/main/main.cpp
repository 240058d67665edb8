#include <iostream>
#include <string>
#include <vector>

#include "app/main/LarkspurApp.h"
#include "app/main/ReportVerbs.h"
#include "app/report/ReportCommand.h"

int main(int argc, char** argv) {
    // The command line runs before any Qt application object exists: it needs
    // no display and no platform plugin.
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (report::IsCommandLine(words)) {
        RegisterReportVerbs();
        return report::RunCommandLine(words, std::cout, std::cerr);
    }
    CLarkspurApp app;
    return app.InitInstance(argc, argv);
}
