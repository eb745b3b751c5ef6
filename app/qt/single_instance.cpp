/*
 * Builds a per-user socket path, then either sends a one-line request to the process already
 * listening there or takes the path for itself. A start must call askRunningInstance() first and
 * listen() only after it returned false, because listen() deletes the socket that holds the name.
 * On the listening side, a matching line from a client becomes a frontRequested() signal.
 */
#include "app/qt/single_instance.h"

#include "app/resources/dialog_template.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 1000;
const QByteArray kFrontRequest = "front\n";

// A directory, not a link, owned by us, that nobody else may enter.
bool isPrivateFolder(const QString& path)
{
    struct stat info {};
    // lstat reports a link itself, so a link to a private directory fails S_ISDIR. The mask 07777
    // also covers the setuid, setgid and sticky bits: mode 02700 is refused.
    return lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == getuid() && (info.st_mode & 07777) == S_IRWXU;
}

} // namespace

QString SingleInstance::ownFolder(const QString& tempDir)
{
    return QDir(tempDir).filePath(QStringLiteral("hovi-%1").arg(getuid()));
}

QString SingleInstance::socketFolder(const QString& runtimeDir, const QString& tempDir)
{
    if (QDir::isAbsolutePath(runtimeDir) && isPrivateFolder(runtimeDir))
        return runtimeDir;
    QString own = ownFolder(tempDir);
    QByteArray ownPath = QFile::encodeName(own);
    // The umask may have taken bits from a folder we have just made; only then is it ours to set.
    if (mkdir(ownPath.constData(), S_IRWXU) == 0)
        chmod(ownPath.constData(), S_IRWXU);
    // Checked whether mkdir made the folder or failed because it was there already.
    return isPrivateFolder(own) ? own : QString();
}

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent), name_(name)
{
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

QString SingleInstance::defaultName()
{
    QString folder = socketFolder(QFile::decodeName(qgetenv("XDG_RUNTIME_DIR")), QDir::tempPath());
    if (folder.isEmpty())
        return QString();
    std::string name = std::string(mainDialogTemplate().windowClass) + "-" + std::to_string(getuid());
    return QDir(folder).filePath(QString::fromStdString(name));
}

bool SingleInstance::askRunningInstance()
{
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(kWaitMs))
        return false;
    socket.write(kFrontRequest);
    socket.waitForBytesWritten(kWaitMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWaitMs);
    return true;
}

bool SingleInstance::listen()
{
    // Nobody answered, so a socket file of that name is a leftover.
    QLocalServer::removeServer(name_);
    // Must come before listen(), which applies the options as it creates the socket.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    return server_.listen(name_);
}

void SingleInstance::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A request may arrive in parts: "fro" stays buffered until "nt\n" completes the line.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine())
                if (socket->readLine() == kFrontRequest)
                    emit frontRequested();
        });
    }
}
