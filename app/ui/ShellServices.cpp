/*
 * Holds the one process-wide services object and registers the compiled-in icons.
 */
#include "app/ui/ShellServices.h"

CShellServices& ShellServices() {
    static CShellServices services;
    return services;
}

#include <QtCore/qglobal.h>
#include <QDir>

static void RegisterIcons() { Q_INIT_RESOURCE(icons); }

void InitShellResources() {
    // The static initialiser runs RegisterIcons exactly once, even across threads.
    static const bool done = (RegisterIcons(), true);
    (void)done;
}
