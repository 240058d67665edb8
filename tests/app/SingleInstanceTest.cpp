// The single-instance lock and socket live only in a folder no other user
// can enter, and a lock or socket of another user is never honoured.
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLockFile>
#include <QTest>

#include "app/ui/SingleInstance.h"
#include "support/TempDir.h"

namespace {
constexpr uid_t kOtherUser = 65534;  // nobody

mode_t ModeOf(const QString& path) {
    struct stat info {};
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}
}  // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

    testsupport::TempDir m_dir;

    void UseFolders(const std::string& runtime) {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(m_dir.File("cache")));
        qputenv("TMPDIR", QByteArray::fromStdString(m_dir.File("shared")));
    }

private slots:
    void initTestCase() {
        if (geteuid() != 0) QSKIP("files of another user need root");
        mkdir(m_dir.File("shared").c_str(), 01777);
        chmod(m_dir.File("shared").c_str(), 01777);
    }

    // A runtime folder another user owns, or one others may enter, is not
    // used; neither is the shared temporary folder.
    void aRuntimeFolderThatIsNotPrivateIsNotUsed() {
        const QString cacheFolder = QString::fromStdString(m_dir.File("cache/larkspur-runtime"));
        for (const bool foreign : {true, false}) {
            const std::string runtime = m_dir.File(foreign ? "theirs" : "open");
            mkdir(runtime.c_str(), 0700);
            if (foreign) QCOMPARE(chown(runtime.c_str(), kOtherUser, kOtherUser), 0);
            else chmod(runtime.c_str(), 0755);
            UseFolders(runtime);
            CSingleInstance instance(QString::fromStdString(m_dir.File("data")));
            QVERIFY2(instance.LockPath().startsWith(cacheFolder + "/"), qPrintable(instance.LockPath()));
            QCOMPARE(ModeOf(cacheFolder) & 0777, mode_t(0700));
            QVERIFY(instance.Claim());
            QVERIFY(QFile::exists(instance.LockPath()));
        }
    }

    // Another user's lock (even one a live process holds) and socket in the
    // folder are removed and the start goes on.
    void aLockAndSocketOfAnotherUserAreNotHonoured() {
        const std::string runtime = m_dir.File("runtime");
        mkdir(runtime.c_str(), 0700);
        UseFolders(runtime);
        const QString data = QString::fromStdString(m_dir.File("data2"));
        CSingleInstance probe(data);
        QLockFile planted(probe.LockPath());
        QVERIFY(planted.tryLock(0));
        QCOMPARE(chown(QFile::encodeName(probe.LockPath()).constData(), kOtherUser, kOtherUser), 0);
        QLocalServer spoof;
        QVERIFY(spoof.listen(probe.SocketPath()));
        QCOMPARE(lchown(QFile::encodeName(probe.SocketPath()).constData(), kOtherUser, kOtherUser), 0);
        QVERIFY(!probe.ActivateRunning());  // never talks to the other user's socket

        CSingleInstance instance(data);
        QVERIFY(instance.Claim());
        struct stat lock {};
        QCOMPARE(lstat(QFile::encodeName(instance.LockPath()).constData(), &lock), 0);
        QCOMPARE(lock.st_uid, geteuid());
        QVERIFY(S_ISSOCK(ModeOf(instance.SocketPath())));
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
