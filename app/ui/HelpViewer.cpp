#include "app/ui/HelpViewer.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include "app/ProgramFolders.h"
#include "app/ui/UiText.h"
#include "controls/OpenExternal.h"

namespace {
// Contexts of the options dialog's pages.
constexpr int kOptionsContexts[] = {0x200D9, 0x200DA, 0x200DC, 0x200DD, 0x200DF,
                                    0x200E1, 0x200E2, 0x200E3, 0x200F0};
}

QString HelpPageForContext(int context) {
    for (int options : kOptionsContexts) {
        if (options == context) return QStringLiteral("options.html");
    }
    return QStringLiteral("index.html");
}

QString LocalizedHelpFile(const QString& helpFolder, const QString& language, const QString& page) {
    // Only a plain two-letter code names a folder: "en" and anything odd
    // (an empty or damaged language file) stay with the English pages.
    static const QRegularExpression kCode(QStringLiteral("^[a-z]{2}$"));
    if (language != QLatin1String("en") && kCode.match(language).hasMatch()) {
        const QString localized = helpFolder + language + QLatin1Char('/') + page;
        if (QFileInfo(localized).isFile()) return localized;
    }
    return helpFolder + page;
}

bool OpenHelpPage(QWidget* parent, const QString& page) {
    const QString folder = QString::fromStdString(GetProgramFolder()) + QStringLiteral("help/");
    const QString language = LanguageLocale().name().section(QLatin1Char('_'), 0, 0);
    return OpenExternal(parent, QUrl::fromLocalFile(LocalizedHelpFile(folder, language, page)));
}

bool OpenHelp(QWidget* parent, int context) { return OpenHelpPage(parent, HelpPageForContext(context)); }
