#pragma once

#include <QHostAddress>
#include <QObject>
#include <functional>

class QSocketNotifier;
class QTcpSocket;

// Listens for the server's data connection in active mode. A connection from
// the expected peer becomes a QSslSocket when the channel is protected (so
// that it can run TLS in the client role), else a plain QTcpSocket; one from
// any other host is closed without a word. The peer is read at the accept
// itself: a connection the server reset while it waited to be accepted has
// no peer to ask for afterwards, and it is the server's, whose reset the
// receiver's socket then reports.
class FTPDataListener : public QObject {
    Q_OBJECT
public:
    FTPDataListener(const QHostAddress& expectedPeer, bool tls, QObject* parent);
    ~FTPDataListener() override;

    // Listens on address and port (once); false when it cannot, the port being taken.
    bool listen(const QHostAddress& address, quint16 port);
    // Accepts no more; the object itself goes with its parent or by deletion.
    void close();

    // Called with each accepted connection; the receiver takes ownership.
    std::function<void(QTcpSocket*)> onAccepted;

private:
    void Accept();

    QHostAddress expectedPeer_;
    bool tls_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};
