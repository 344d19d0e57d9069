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
    // A copy: the receiver may drop or replace onAccepted while it runs.
    const auto receiver = onAccepted;
    if (receiver)
        receiver(socket);
    else
        socket->deleteLater();
}
