#pragma once

#include <QSslSocket>

class FTPSessionClass;

// The control connection: a TCP socket that can switch to TLS after
// "AUTH TLS". It turns arriving bytes into reply lines for its session and a
// failure of the connection into the end of the running operation.
class FTPCommandSocket : public QSslSocket {
    Q_OBJECT
public:
    explicit FTPCommandSocket(FTPSessionClass* session);

    // The session that owns this connection; cleared when the session drops it.
    FTPSessionClass* Session = nullptr;

protected:
    void Event_DataAvailable();
    void Event_Error(QAbstractSocket::SocketError error);
};
