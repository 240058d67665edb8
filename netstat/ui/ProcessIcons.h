#pragma once
// Small icons of executables for the process column and the process page:
// the desktop's icon for the program when a desktop entry names it, else the
// theme's generic executable icon. The desktop entries are read on a worker
// thread; until a program's answer is in, its rows show the generic icon and
// iconChanged tells the view when a better one arrived.
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QSet>
#include <memory>
#include <string>

#include "core/BackgroundWorker.h"

class CDesktopIconIndex;

class CProcessIconCache : public QObject {
    Q_OBJECT
public:
    explicit CProcessIconCache(QObject* parent = nullptr);
    ~CProcessIconCache() override;

    // The icon of the executable; a null icon for an empty path (pid 0).
    QIcon Icon(const std::string& executablePath);
    static QIcon GenericIcon();
    // True while the worker still looks for the icon of some executable.
    bool Pending() const { return !m_pending.isEmpty(); }

signals:
    void iconChanged(const QString& executablePath);

private:
    void OnAnswer(const QString& path, const QString& iconName);

    QHash<QString, QIcon> m_icons;
    QSet<QString> m_pending;
    std::shared_ptr<CDesktopIconIndex> m_index;  // built and read only on the worker
    CBackgroundWorker m_worker;                  // last: stopped before the rest goes
};
