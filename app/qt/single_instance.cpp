#include "app/qt/single_instance.h"

#include "resources/dialog_template.h"

#include <QLocalSocket>

#include <string>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 1000;
const QByteArray kFrontRequest = "front\n";

} // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent), name_(name)
{
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

QString SingleInstance::defaultName()
{
    std::string name = std::string(mainDialogTemplate().windowClass) + "-" + std::to_string(getuid());
    return QString::fromStdString(name);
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
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    return server_.listen(name_);
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine())
                if (socket->readLine() == kFrontRequest)
                    emit frontRequested();
        });
    }
}
