#include "app/ui/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <unistd.h>

#include "platform/files/PrivateFolder.h"

namespace {
const QByteArray kActivate = QByteArrayLiteral("activate\n");
constexpr int kActivateDeadlineMs = 5000;

// The folder is the user's own (mode 0700), so no other user can take the
// name or talk to the socket; empty when there is no such folder.
QString BaseName(const QString& dataFolder) {
    const QString runtime = QString::fromStdString(platform::PrivateRuntimeFolder());
    if (runtime.isEmpty()) return {};
    QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    if (canonical.isEmpty()) canonical = QDir::cleanPath(QDir(dataFolder).absolutePath());
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return runtime + QStringLiteral("/larkspur-") + QString::fromLatin1(hash);
}

// A lock or socket of another user (only root can put one in the user's
// own folder) is never honoured: it goes, or the guard is given up.
bool RemoveIfForeign(const QString& path) {
    const std::string name = QFile::encodeName(path).toStdString();
    return platform::NoneOrOwnFile(name) || ::unlink(name.c_str()) == 0;
}
}  // namespace

CSingleInstance::CSingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), m_base(BaseName(dataFolder)) {}

CSingleInstance::~CSingleInstance() {
    if (m_server) m_server->close();
}

bool CSingleInstance::Claim() {
    // Without a private folder or with a foreign file that stays, the program
    // runs unguarded rather than not at all.
    if (m_base.isEmpty() || !RemoveIfForeign(LockPath()) || !RemoveIfForeign(SocketPath())) return true;
    m_lock = std::make_unique<QLockFile>(LockPath());
    // Only a dead owner makes the lock stale, never its age: a program may run for weeks.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        // Held by a live process; anything else (an unwritable runtime folder)
        // must not keep the program from starting.
        if (m_lock->error() == QLockFile::LockFailedError) return false;
        return true;
    }
    QLocalServer::removeServer(SocketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    m_server->listen(SocketPath());
    return true;
}

bool CSingleInstance::ActivateRunning() {
    // The running program may hold the lock a moment before it listens.
    const QDeadlineTimer deadline(kActivateDeadlineMs);
    while (!deadline.hasExpired()) {
        if (!platform::NoneOrOwnFile(QFile::encodeName(SocketPath()).toStdString())) return false;
        QLocalSocket socket;
        socket.connectToServer(SocketPath());
        if (socket.waitForConnected(int(deadline.remainingTime()))) {
            socket.write(kActivate);
            return socket.waitForBytesWritten(int(deadline.remainingTime()));
        }
        QThread::msleep(50);
    }
    return false;
}

void CSingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // Nothing longer than the one request is ever sent.
                if (socket->bytesAvailable() > kActivate.size()) socket->disconnectFromServer();
                return;
            }
            if (socket->readLine() == kActivate) emit activationRequested();
            socket->disconnectFromServer();
        });
    }
}
