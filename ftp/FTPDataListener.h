#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

// Listens for the server's data connection in active mode. Each accepted
// connection becomes a QSslSocket when the channel is protected (so that it can
// run TLS in the client role), else a plain QTcpSocket; connections from any
// host but the expected peer are refused.
class FTPDataListener : public QTcpServer {
    Q_OBJECT
public:
    FTPDataListener(const QHostAddress& expectedPeer, bool tls, QObject* parent);

    // Called with each accepted connection; the receiver takes ownership.
    std::function<void(QTcpSocket*)> onAccepted;

protected:
    void incomingConnection(qintptr handle) override;

private:
    QHostAddress expectedPeer_;
    bool tls_;
};
