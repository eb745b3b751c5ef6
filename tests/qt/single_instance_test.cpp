// One dialog per user: the local socket hand-over, in process and between
// two hovi processes.

#include "app/qt/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 10000;

QString uniqueName(const char* what)
{
    return QString::fromStdString("hovi-test-" + std::to_string(getpid()) + "-" + what);
}

} // namespace

TEST(SingleInstance, NameIsTheWindowClassAndTheUser)
{
    EXPECT_EQ(SingleInstance::defaultName().toStdString(), "hoviClass-" + std::to_string(getuid()));
}

TEST(SingleInstance, LaterStartIsAnsweredAndRaisesTheFirst)
{
    SingleInstance first(uniqueName("answer"));
    QSignalSpy front(&first, &SingleInstance::frontRequested);
    SingleInstance later(uniqueName("answer"));

    EXPECT_FALSE(later.askRunningInstance()) << "nobody listens yet";
    ASSERT_TRUE(first.listen());
    EXPECT_TRUE(later.askRunningInstance());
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
    probe.write("hello\n");
    probe.waitForBytesWritten(kWaitMs);
    probe.disconnectFromServer();
    QTest::qWait(200);
    EXPECT_EQ(front.size(), 0);
}

TEST(SingleInstance, SocketLeftByACrashedInstanceIsTakenOver)
{
    QString name = uniqueName("stale");
    QFile leftover(QDir(QDir::tempPath()).filePath(name));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    SingleInstance instance(name);
    EXPECT_FALSE(SingleInstance(name).askRunningInstance());
    ASSERT_TRUE(instance.listen());
    EXPECT_TRUE(SingleInstance(name).askRunningInstance());
}

TEST(SingleInstance, SecondProcessEndsWithZeroAndTheFirstRunsOn)
{
    // A temporary folder of our own keeps the socket apart from a hovi that
    // the user may be running.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), folder.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(HOVI_EXECUTABLE), {});
    ASSERT_TRUE(first.waitForStarted(kWaitMs));
    QString socketPath = QDir(folder.path()).filePath(SingleInstance::defaultName());
    bool listening = QTest::qWaitFor([&] {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        return socket.waitForConnected(100);
    }, kWaitMs);

    QProcess second;
    second.setProcessEnvironment(environment);
    if (listening) {
        second.start(QStringLiteral(HOVI_EXECUTABLE), {});
        second.waitForFinished(kWaitMs);
    }
    bool firstRunning = first.state() == QProcess::Running;
    first.kill();
    first.waitForFinished(kWaitMs);

    ASSERT_TRUE(listening) << "the first hovi never answered";
    EXPECT_EQ(second.state(), QProcess::NotRunning) << "the second hovi did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(firstRunning);
}
