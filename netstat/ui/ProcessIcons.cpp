/*
 * Caches a QIcon per executable path. On a miss, Icon queues a lookup in the shared desktop index
 * on the worker and returns the generic icon meanwhile. OnAnswer, posted back to this object's
 * thread, stores the result and emits iconChanged only when a real icon was found. m_pending keeps
 * an executable from being looked up twice while its answer is outstanding.
 */
#include "netstat/ui/ProcessIcons.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStyle>

#include "controls/UiPost.h"
#include "netstat/ui/DesktopIcons.h"

CProcessIconCache::CProcessIconCache(QObject* parent) : QObject(parent), m_index(std::make_shared<CDesktopIconIndex>()) {
    // Without a desktop session Qt knows only the bare hicolor theme, which
    // has no generic icons; the desktop's common theme fills the gaps.
    if (QIcon::fallbackThemeName() == QLatin1String("hicolor") && QDir(QStringLiteral("/usr/share/icons/Adwaita")).exists())
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    m_worker.Post([index = m_index] { index->Build(CDesktopIconIndex::DefaultFolders()); });
}

CProcessIconCache::~CProcessIconCache() = default;

QIcon CProcessIconCache::GenericIcon() {
    // The generic icon is computed once. When the theme has no executable icon, the style's file
    // icon is used instead.
    static const QIcon icon = [] {
        QIcon themed = QIcon::fromTheme(QStringLiteral("application-x-executable"));
        return themed.isNull() ? QApplication::style()->standardIcon(QStyle::SP_FileIcon) : themed;
    }();
    return icon;
}

QIcon CProcessIconCache::Icon(const std::string& executablePath) {
    if (executablePath.empty()) return {};
    const QString path = QString::fromStdString(executablePath);
    if (auto found = m_icons.constFind(path); found != m_icons.constEnd()) return *found;
    if (!m_pending.contains(path)) {
        m_pending.insert(path);
        m_worker.Post([this, post = MakeUiPoster(this), index = m_index, path, executable = executablePath] {
            const QString icon = QString::fromStdString(index->IconFor(executable));
            post([this, path, icon] { OnAnswer(path, icon); });
        });
    }
    return GenericIcon();
}

void CProcessIconCache::OnAnswer(const QString& path, const QString& iconName) {
    m_pending.remove(path);
    QIcon icon;
    if (!iconName.isEmpty()) {
        // An absolute name is loaded as an icon file; any other name is looked up in the icon
        // theme.
        icon = QFileInfo(iconName).isAbsolute() ? QIcon(iconName) : QIcon::fromTheme(iconName);
    }
    const bool better = !icon.isNull();
    // A failed lookup is cached as the generic icon, so that path is never asked again.
    m_icons.insert(path, better ? icon : GenericIcon());
    if (better) emit iconChanged(path);
}
