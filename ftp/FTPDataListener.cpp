#include "ftp/FTPDataListener.h"

#include <QSslSocket>

FTPDataListener::FTPDataListener(const QHostAddress& expectedPeer, QObject* parent)
    : QTcpServer(parent), expectedPeer_(expectedPeer)
{
}

void FTPDataListener::incomingConnection(qintptr handle)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        socket->deleteLater();
        return;
    }
    if (!socket->peerAddress().isEqual(expectedPeer_, QHostAddress::ConvertV4MappedToIPv4)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (onAccepted)
        onAccepted(socket);
    else
        socket->deleteLater();
}
