#include "ftp/FTPDataListener.h"

#include "ftp/FTPChannelWatch.h"

#include <QSocketNotifier>
#include <QSslSocket>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

FTPDataListener::FTPDataListener(const QHostAddress& expectedPeer, bool tls, QObject* parent)
    : QObject(parent), expectedPeer_(expectedPeer), tls_(tls)
{
}

FTPDataListener::~FTPDataListener()
{
    close();
}

bool FTPDataListener::listen(const QHostAddress& address, quint16 port)
{
    sockaddr_storage local;
    const socklen_t size = FTPChannelWatch::SocketAddress(address, port, local);
    if (fd_ >= 0 || size == 0)
        return false;
    const int fd = ::socket(local.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // As QTcpServer does: a port whose last connection is still in TIME_WAIT can be taken again.
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), size) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    notifier_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Accept(); });
    return true;
}

void FTPDataListener::close()
{
    // Only disabled here: close may be called inside the notifier's own signal.
    if (notifier_)
        notifier_->setEnabled(false);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void FTPDataListener::Accept()
{
    while (fd_ >= 0) {
        // The peer comes with the accept: asked for later, a connection the
        // server has reset meanwhile has none.
        sockaddr_storage peer {};
        socklen_t size = sizeof peer;
        const int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        if (!QHostAddress(reinterpret_cast<const sockaddr*>(&peer))
                 .isEqual(expectedPeer_, QHostAddress::ConvertV4MappedToIPv4)) {
            ::close(fd);
            continue;
        }
        QTcpSocket* socket = tls_ ? new QSslSocket(this) : new QTcpSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            delete socket;  // the descriptor is left alone: some of Qt's failures close it
            continue;
        }
        // A copy: the receiver may drop or replace onAccepted while it runs.
        const auto receiver = onAccepted;
        if (receiver)
            receiver(socket);
        else
            socket->deleteLater();
    }
}
