#include "app/ui/HelpViewer.h"

#include <QUrl>

#include "app/ProgramFolders.h"
#include "app/ui/Commands.h"
#include "controls/OpenExternal.h"

namespace {
// Contexts of the options dialog's pages.
constexpr int kOptionsContexts[] = {0x200D9, 0x200DA, 0x200DC, 0x200DD, 0x200DF,
                                    0x200E1, 0x200E2, 0x200E3, 0x200F0};
}

QString HelpPageForContext(int context) {
    for (const ToolInfo& tool : kTools) {
        if (tool.helpContext == context) return QString::fromLatin1(tool.helpPage);
    }
    for (int options : kOptionsContexts) {
        if (options == context) return QStringLiteral("options.html");
    }
    return QStringLiteral("index.html");
}

bool OpenHelp(QWidget* parent, int context) {
    const QString folder = QString::fromStdString(GetProgramFolder()) + QStringLiteral("help/");
    return OpenExternal(parent, QUrl::fromLocalFile(folder + HelpPageForContext(context)));
}
