#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <sys/socket.h>

class QHostAddress;

// The descriptor side of a data channel: a descriptor of the channel's
// connection besides Qt's own, which it outlives. A passive channel connects
// on it (Connect) and Qt is handed a duplicate; an accepted channel's is a
// duplicate of Qt's, taken the moment it is accepted. Through it the kernel
// tells how the channel ended (Qt reports a reset as it reports the server's
// end of data), and an upload's connection is kept until the server has
// closed its side, so that the close never turns into a reset that could cost
// the server the end of the file.
//
// Take and NoteClose run at the socket's signals themselves, before the
// session's event gate: once Qt has closed its descriptor there is nothing
// left to duplicate or to ask.
class FTPChannelWatch {
public:
    FTPChannelWatch() = default;
    ~FTPChannelWatch();
    FTPChannelWatch(const FTPChannelWatch&) = delete;
    FTPChannelWatch& operator=(const FTPChannelWatch&) = delete;

    // Starts the connect of a passive channel: one connect(2), on a
    // non-blocking descriptor of the watch's own. Qt tests a pending connect
    // by calling connect(2) again, which after a reset opens a second
    // connection; here the outcome is read once, from SO_ERROR, when the
    // descriptor has become writable (ConnectError). Returns 0, or the errno
    // of a connect that failed at once.
    int Connect(const QHostAddress& host, quint16 port);
    qintptr Descriptor() const { return fd_; }
    // Once the connecting descriptor is writable: 0 when it has connected,
    // else the connect's errno.
    int ConnectError() const;
    // A duplicate of the connected descriptor for Qt to take over; -1 when
    // none can be made.
    int Duplicate() const;
    // Duplicates the descriptor of a channel that has just been accepted (once a channel).
    void Take(qintptr descriptor);
    bool Watching() const { return fd_ >= 0; }
    // At the socket's close: whether the connection ended by a reset (TCP
    // state CLOSE), not by the server's end of data (CLOSE_WAIT, or still
    // open after TLS's close notice). Only the first call of a channel counts.
    void NoteClose();
    bool ClosedByReset() const { return closedByReset_; }
    // Hands the duplicate to a lingering close (the write side shut, the rest
    // read away until the server closes, at most timeoutMs), owned by parent.
    // At most a few linger at once: the oldest ends first.
    void Linger(int timeoutMs, QObject* parent);
    // The channel has gone: the descriptor is closed (a connect still
    // pending with it) and the next channel starts afresh.
    void Drop();

    // The socket address of host and port in address; its size, 0 for a host
    // that is neither IPv4 nor IPv6.
    static socklen_t SocketAddress(const QHostAddress& host, quint16 port, sockaddr_storage& address);

private:
    int fd_ = -1;
    bool closeNoted_ = false;
    bool closedByReset_ = false;
    QList<QPointer<QObject>> lingering_;  // oldest first
};
