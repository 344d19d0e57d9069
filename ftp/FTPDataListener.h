#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <functional>

class QSslSocket;

// Listens for the server's data connection in active mode. Each accepted
// connection becomes a QSslSocket (so that it can run TLS in the client role);
// connections from any host but the expected peer are refused.
class FTPDataListener : public QTcpServer {
    Q_OBJECT
public:
    FTPDataListener(const QHostAddress& expectedPeer, QObject* parent);

    // Called with each accepted connection; the receiver takes ownership.
    std::function<void(QSslSocket*)> onAccepted;

protected:
    void incomingConnection(qintptr handle) override;

private:
    QHostAddress expectedPeer_;
};
