// One dialog per user: the local socket hand-over, in process and between
// two hovi processes.

#include "app/qt/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Three layers are tested: the choice of the socket's folder, the exchange between SingleInstance
// objects inside this process, and real hovi processes started with temporary folders of the
// test's own. Objects that are to meet must be given the same name, and the process tests find
// hovi's socket by joining the expected folder with socketFile(). An instance must be listening
// before a later one asks, so the process tests poll with answersAt() before they go on. kWaitMs
// is an upper limit for waits that end as soon as their condition holds.
constexpr int kWaitMs = 10000;

// The process id keeps test runs side by side apart, and the word keeps the tests of one run
// apart: process 4711 with "stale" gives hovi-test-4711-stale.
QString uniqueName(const char* what)
{
    return QString::fromStdString("hovi-test-" + std::to_string(getpid()) + "-" + what);
}

} // namespace

// A folder only we may enter: the socket cannot be taken or watched by another user.
TEST(SingleInstance, SocketLivesInAPrivateFolderOfOurs)
{
    enum Make { NOTHING, PRIVATE, OPEN, LINK_TO_PRIVATE, PLAIN_FILE, FOREIGN };
    struct {
        const char* what;
        Make runtime;  // what $XDG_RUNTIME_DIR names ("" for NOTHING)
        Make own;      // what stands at <temp>/hovi-<uid> beforehand
        const char* expected;  // "runtime", "own" or "" (none: no single instance)
    } cases[] = {
        { "the runtime folder", PRIVATE, NOTHING, "runtime" },
        { "no runtime folder: our own folder is made", NOTHING, NOTHING, "own" },
        { "an open runtime folder is passed over", OPEN, NOTHING, "own" },
        { "a runtime folder reached by a link is passed over", LINK_TO_PRIVATE, NOTHING, "own" },
        { "our own folder made earlier is used again", NOTHING, PRIVATE, "own" },
        { "an open folder in our folder's place is refused", NOTHING, OPEN, "" },
        { "a link in our folder's place is refused", NOTHING, LINK_TO_PRIVATE, "" },
        { "a file in our folder's place is refused", NOTHING, PLAIN_FILE, "" },
        { "another user's folder in our folder's place is refused", NOTHING, FOREIGN, "" },
    };
    for (const auto& c : cases) {
        // A fresh base for each case, so that nothing made for one case can decide the next.
        QTemporaryDir base;
        ASSERT_TRUE(base.isValid());
        QDir dir(base.path());
        ASSERT_TRUE(dir.mkdir(QStringLiteral("tmp")) && dir.mkdir(QStringLiteral("elsewhere")));
        const QString temp = dir.filePath(QStringLiteral("tmp"));
        const QString own = SingleInstance::ownFolder(temp);
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        // Stays false after the first failed step; the && then keeps later steps from being tried.
        bool made = true;
        auto make = [&](Make what, const QString& path) {
            QByteArray p = QFile::encodeName(path);
            QByteArray target = QFile::encodeName(dir.filePath(QStringLiteral("elsewhere")));
            switch (what) {
            case NOTHING: break;
            // The umask can take bits away from mkdir's mode, so chmod sets the exact mode
            // afterwards.
            case PRIVATE: made = made && mkdir(p.constData(), 0700) == 0 && chmod(p.constData(), 0700) == 0; break;
            // 0755 lets others enter and list but not write, which is already enough for a
            // refusal.
            case OPEN: made = made && mkdir(p.constData(), 0700) == 0 && chmod(p.constData(), 0755) == 0; break;
            // The target is itself a private folder of ours, so the link alone can be the reason
            // for refusing. A check that followed links would accept it.
            case LINK_TO_PRIVATE: made = made && chmod(target.constData(), 0700) == 0
                && symlink(target.constData(), p.constData()) == 0; break;
            case PLAIN_FILE: made = made && QFile(path).open(QIODevice::WriteOnly); break;
            // The mode is right and only the owner differs. A group of -1 leaves the group as it
            // is.
            case FOREIGN: made = made && mkdir(p.constData(), 0700) == 0 && chmod(p.constData(), 0700) == 0
                && chown(p.constData(), getuid() + 1, static_cast<gid_t>(-1)) == 0; break;
            }
        };
        make(c.runtime, runtime);
        make(c.own, own);
        // Giving a folder away needs root, so a failed set-up is forgiven in this case only;
        // elsewhere it fails the test below.
        if (!made && (c.runtime == FOREIGN || c.own == FOREIGN)) {
            std::printf("skipped \"%s\": only root can give a folder to another user\n", c.what);
            continue;
        }
        ASSERT_TRUE(made) << c.what;

        QString expected = std::string(c.expected) == "runtime" ? runtime
            : std::string(c.expected) == "own"                  ? own
                                                                : QString();
        // NOTHING is passed on as an empty string, as for an unset variable, and not as the path
        // of a missing folder.
        QString got = SingleInstance::socketFolder(c.runtime == NOTHING ? QString() : runtime, temp);
        EXPECT_EQ(got.toStdString(), expected.toStdString()) << c.what;
        if (!got.isEmpty()) {
            struct stat info {};
            // lstat does not follow links, so a link returned as the folder would fail the
            // directory check.
            ASSERT_EQ(lstat(QFile::encodeName(got).constData(), &info), 0) << c.what;
            EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.what;
            // The mask takes in the setuid, setgid and sticky bits, so these must be clear too,
            // also in a folder that socketFolder() has just made.
            EXPECT_EQ(info.st_mode & 07777, 0700u) << c.what;
        }
    }
}

TEST(SingleInstance, NameIsTheWindowClassAndTheUserInTheRuntimeFolder)
{
    QTemporaryDir runtime;  // made with mode 0700
    ASSERT_TRUE(runtime.isValid());
    // The variable is set for this one call and removed before the check. For user 1000 and the
    // folder /tmp/x the name must be /tmp/x/hoviClass-1000.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QString name = SingleInstance::defaultName();
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(name.toStdString(), runtime.path().toStdString() + "/hoviClass-" + std::to_string(getuid()));
}

TEST(SingleInstance, LaterStartIsAnsweredAndRaisesTheFirst)
{
    SingleInstance first(uniqueName("answer"));
    QSignalSpy front(&first, &SingleInstance::frontRequested);
    SingleInstance later(uniqueName("answer"));

    EXPECT_FALSE(later.askRunningInstance()) << "nobody listens yet";
    ASSERT_TRUE(first.listen());
    EXPECT_TRUE(later.askRunningInstance());
    // Both objects live in this thread, so the signal may need the event loop; qWaitFor runs it
    // until the spy holds one signal.
    EXPECT_TRUE(QTest::qWaitFor([&] { return front.size() == 1; }, kWaitMs));
}

TEST(SingleInstance, ConnectionWithoutRequestDoesNotRaise)
{
    SingleInstance first(uniqueName("probe"));
    QSignalSpy front(&first, &SingleInstance::frontRequested);
    ASSERT_TRUE(first.listen());
    QLocalSocket probe;
    probe.connectToServer(uniqueName("probe"));
    ASSERT_TRUE(probe.waitForConnected(kWaitMs));
    // Neither the connection nor a line that is not the request may count as one. answersAt()
    // relies on this when it connects just to look.
    probe.write("hello\n");
    probe.waitForBytesWritten(kWaitMs);
    probe.disconnectFromServer();
    // A signal that must not come cannot be waited for, so events run for a while to give a wrong
    // one time to show.
    QTest::qWait(200);
    EXPECT_EQ(front.size(), 0);
}

TEST(SingleInstance, SocketLeftByACrashedInstanceIsTakenOver)
{
    QString name = uniqueName("stale");
    // A plain file is enough here: the path is taken and nobody answers on it. A name without a
    // folder is expected in the temporary folder.
    QFile leftover(QDir(QDir::tempPath()).filePath(name));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    SingleInstance instance(name);
    EXPECT_FALSE(SingleInstance(name).askRunningInstance());
    ASSERT_TRUE(instance.listen());
    EXPECT_TRUE(SingleInstance(name).askRunningInstance());
}

namespace {

// hovi started with TMPDIR and XDG_RUNTIME_DIR of a test's own (runtimeDir
// empty: unset), the dialog on the offscreen platform.
void startHovi(QProcess* process, const QString& tempDir, const QString& runtimeDir)
{
    // Starts from the test's own environment, so that whatever else hovi needs to run stays set.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), tempDir);
    if (runtimeDir.isEmpty())
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    else
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(HOVI_EXECUTABLE), {});
}

// True once a server answers at socketPath, within kWaitMs.
bool answersAt(const QString& socketPath)
{
    // Each try takes a new socket and waits at most 100 ms, since hovi may not have made its
    // socket yet.
    return QTest::qWaitFor([&] {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        return socket.waitForConnected(100);
    }, kWaitMs);
}

QString socketFile()
{
    return QStringLiteral("hoviClass-%1").arg(getuid());
}

} // namespace

TEST(SingleInstance, SecondProcessEndsWithZeroAndTheFirstRunsOn)
{
    // Folders of the test's own keep the socket apart from a hovi that the user may be running.
    for (bool withRuntimeDir : { true, false }) {
        SCOPED_TRACE(withRuntimeDir ? "in XDG_RUNTIME_DIR" : "without XDG_RUNTIME_DIR");
        QTemporaryDir temp, runtime;
        ASSERT_TRUE(temp.isValid() && runtime.isValid());
        QString folder = withRuntimeDir ? runtime.path() : SingleInstance::ownFolder(temp.path());

        QProcess first;
        startHovi(&first, temp.path(), withRuntimeDir ? runtime.path() : QString());
        ASSERT_TRUE(first.waitForStarted(kWaitMs));
        bool listening = answersAt(QDir(folder).filePath(socketFile()));

        QProcess second;
        // Started earlier, the second could become the listening one itself.
        if (listening) {
            startHovi(&second, temp.path(), withRuntimeDir ? runtime.path() : QString());
            second.waitForFinished(kWaitMs);
        }
        // Read before the kill, after which the process would not be running in either case.
        bool firstRunning = first.state() == QProcess::Running;
        first.kill();
        first.waitForFinished(kWaitMs);

        // Must come before the checks on second: a process that was never started is also
        // NotRunning with exit code 0.
        ASSERT_TRUE(listening) << "the first hovi never answered in " << folder.toStdString();
        EXPECT_EQ(second.state(), QProcess::NotRunning) << "the second hovi did not end";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(firstRunning);
    }
}

TEST(SingleInstance, ForeignSocketUnderTheOldNameDoesNotStopHovi)
{
    // Anyone may make a socket named hoviClass-<uid> in the shared temporary
    // folder; hovi must neither take it for itself nor answer to it.
    QTemporaryDir temp, runtime;
    ASSERT_TRUE(temp.isValid() && runtime.isValid());
    QLocalServer foreign;
    // Open to everyone, so that a missing connection cannot be put down to file permissions.
    foreign.setSocketOptions(QLocalServer::WorldAccessOption);
    ASSERT_TRUE(foreign.listen(QDir(temp.path()).filePath(socketFile())));
    QSignalSpy asked(&foreign, &QLocalServer::newConnection);

    for (bool withRuntimeDir : { true, false }) {
        SCOPED_TRACE(withRuntimeDir ? "in XDG_RUNTIME_DIR" : "without XDG_RUNTIME_DIR");
        QProcess hovi;
        startHovi(&hovi, temp.path(), withRuntimeDir ? runtime.path() : QString());
        ASSERT_TRUE(hovi.waitForStarted(kWaitMs));
        // Without a runtime folder hovi's socket lies one level below the foreign one, in
        // <temp>/hovi-<uid>, under the same file name.
        QString folder = withRuntimeDir ? runtime.path() : SingleInstance::ownFolder(temp.path());
        bool listening = answersAt(QDir(folder).filePath(socketFile()));
        // A hovi that took the foreign socket for a first instance would have ended by now.
        bool running = hovi.state() == QProcess::Running;
        hovi.kill();
        hovi.waitForFinished(kWaitMs);

        EXPECT_TRUE(listening) << "hovi never listened in " << folder.toStdString();
        EXPECT_TRUE(running) << "hovi ended, exit code " << hovi.exitCode();
    }
    // The foreign server learns of connections through the event loop, so pending ones are handled
    // before counting.
    QCoreApplication::processEvents();
    EXPECT_EQ(asked.size(), 0) << "hovi connected to the foreign socket";
}
