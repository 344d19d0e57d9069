#include "ftp/FTPDataListener.h"

#include <QSslSocket>

FTPDataListener::FTPDataListener(const QHostAddress& expectedPeer, bool tls, QObject* parent)
    : QTcpServer(parent), expectedPeer_(expectedPeer), tls_(tls)
{
}

void FTPDataListener::incomingConnection(qintptr handle)
{
    QTcpSocket* socket = tls_ ? new QSslSocket(this) : new QTcpSocket(this);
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
