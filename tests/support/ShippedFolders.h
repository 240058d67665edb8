#pragma once
// A test that starts the whole program runs from the tests folder: the
// language files and help pages it reads beside its executable are links to
// the program folder's ($LARKSPUR_PROGRAM_DIR).
#include <QCoreApplication>
#include <QFile>

namespace testsupport {
inline bool LinkShippedFolders() {
    const QString program = qEnvironmentVariable("LARKSPUR_PROGRAM_DIR");
    for (const char* folder : {"Language", "help"}) {
        const QString here = QCoreApplication::applicationDirPath() + "/" + folder;
        if (!QFile::exists(here) && !QFile::link(program + "/" + folder, here)) return false;
    }
    return true;
}
}  // namespace testsupport
