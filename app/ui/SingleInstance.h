#pragma once
// One running program per data folder: two programs writing the same
// Larkspur.xml and Monitor.xml would lose each other's changes.
//
// The first start takes a lock file and listens on a local socket, both in
// a folder only the user may enter (the runtime folder, or one made under the
// cache folder: platform/files/PrivateFolder.h) and named after a hash of the
// canonical data folder path. A lock or socket of another user there is
// removed, never honoured; without such a folder the program runs unguarded. A later start finds the lock held, asks the running
// program through the socket to raise its window, and ends. A lock left by a
// program that crashed names a process that no longer runs: it is taken over,
// and the socket file it left is removed before listening again.
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit CSingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~CSingleInstance() override;

    // True when this process is the one that runs for the data folder (it
    // then listens for later starts). False when another process holds it.
    bool Claim();
    // Asks the running process to show its window; false when it could not
    // be reached within a few seconds.
    bool ActivateRunning();

    // Where the lock and the socket live (for tests and the log); "" and
    // ".lock"/".socket" alone when no private folder could be had.
    QString LockPath() const { return m_base + QStringLiteral(".lock"); }
    QString SocketPath() const { return m_base + QStringLiteral(".socket"); }

signals:
    // A later start asked for the window.
    void activationRequested();

private:
    void OnNewConnection();

    QString m_base;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
