#include <cstring>
#include <iostream>

#include "app/main/LarkspurApp.h"
#include "netcfg/PersistentRoutes.h"
#include "netcfg/RestoreRoutes.h"

int main(int argc, char** argv) {
    // The boot-time unit's call: the persistent routes back, no window.
    if (argc == 2 && std::strcmp(argv[1], "--restore-routes") == 0)
        return RestorePersistentRoutes(std::cerr, CPersistentRoutes::DefaultPath());
    CLarkspurApp app;
    return app.InitInstance(argc, argv);
}
