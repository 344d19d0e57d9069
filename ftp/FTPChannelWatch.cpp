/*
 * Holds one non-blocking descriptor of a data channel's connection, either made by Connect or
 * duplicated from an open one by Take. ConnectError, Duplicate and NoteClose work on that
 * descriptor, until Drop closes it or Linger passes it to a helper object that reads the
 * connection out and closes it later. Both ways out set fd_ to -1 and reset the close flags, so
 * the next channel starts afresh and no descriptor is closed twice.
 */
#include "ftp/FTPChannelWatch.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The end of an upload's connection after Qt has let go of it: the write
// side is shut, and whatever the server still sends (a TLS 1.3 server's
// session tickets, its own close notice) is read away until it closes.
class LingeringClose final : public QObject {
public:
    LingeringClose(int fd, int timeoutMs, QObject* parent) : QObject(parent), fd_(fd)
    {
        ::shutdown(fd_, SHUT_WR);
        notifier_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
        QTimer::singleShot(timeoutMs, this, [this] { Finish(); });
        // If the server has already closed, this finishes inside the constructor, so the notifier
        // must exist by now; deleteLater keeps the object valid for Linger, which still stores it.
        Drain();
    }
    ~LingeringClose() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    void Finish()
    {
        // The time-out, Drain and Linger can each end up here; the first closes the descriptor and
        // the -1 turns the later ones away.
        if (fd_ < 0)
            return;
        notifier_->setEnabled(false);
        ::close(fd_);
        fd_ = -1;
        deleteLater();
    }

private:
    void Drain()
    {
        char discard[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, discard, sizeof discard, MSG_DONTWAIT);
            if (n > 0)
                continue;
            // Nothing to read yet: the notifier fires again while bytes or the end of data are
            // waiting, so returning on EINTR loses nothing.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return;
            Finish();  // the server's close, or the connection is gone
            return;
        }
    }

    int fd_;
    QSocketNotifier* notifier_ = nullptr;
};

// An upload to a server that never closes holds its lingering close until the
// time-out: a session keeps this many at most.
constexpr int kMaxLingering = 4;

} // namespace

FTPChannelWatch::~FTPChannelWatch()
{
    Drop();
}

socklen_t FTPChannelWatch::SocketAddress(const QHostAddress& host, quint16 port, sockaddr_storage& address)
{
    address = {};
    bool v4 = false;
    const quint32 ipv4 = host.toIPv4Address(&v4);
    if (v4) {
        auto* in = reinterpret_cast<sockaddr_in*>(&address);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(ipv4);
        return sizeof(sockaddr_in);
    }
    if (host.protocol() != QAbstractSocket::IPv6Protocol)
        return 0;
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    const Q_IPV6ADDR ipv6 = host.toIPv6Address();
    std::memcpy(&in6->sin6_addr, &ipv6, sizeof ipv6);
    const QString scope = host.scopeId();
    bool numbered = false;
    // A numeric scope such as "2" is the interface index itself; a name such as "eth0" leaves 0
    // here and is looked up below.
    in6->sin6_scope_id = scope.toUInt(&numbered);
    if (!numbered && !scope.isEmpty())
        in6->sin6_scope_id = ::if_nametoindex(scope.toLocal8Bit().constData());
    return sizeof(sockaddr_in6);
}

int FTPChannelWatch::Connect(const QHostAddress& host, quint16 port)
{
    Drop();
    sockaddr_storage address;
    const socklen_t size = SocketAddress(host, port, address);
    if (size == 0)
        return EAFNOSUPPORT;
    fd_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return errno;
    // EINPROGRESS is the usual result on a non-blocking socket. After any other error fd_ stays
    // set until the next Drop.
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), size) == 0 || errno == EINPROGRESS)
        return 0;
    return errno;
}

int FTPChannelWatch::ConnectError() const
{
    int error = 0;
    socklen_t size = sizeof error;
    // Reading SO_ERROR also clears it, so a second call would report 0 for a failed connect.
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return errno;
    return error;
}

int FTPChannelWatch::Duplicate() const
{
    return fd_ < 0 ? -1 : ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

void FTPChannelWatch::Take(qintptr descriptor)
{
    if (fd_ < 0 && descriptor >= 0)
        fd_ = ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
}

void FTPChannelWatch::NoteClose()
{
    if (closeNoted_ || fd_ < 0)
        return;
    closeNoted_ = true;
    tcp_info info {};
    socklen_t size = sizeof info;
    // A query that fails counts as no reset.
    closedByReset_ = ::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE;
}

void FTPChannelWatch::Linger(int timeoutMs, QObject* parent)
{
    if (fd_ < 0)
        return;
    lingering_.removeAll(nullptr);
    // With four still lingering, the oldest is finished and three remain, so the new one makes
    // four again.
    while (lingering_.size() >= kMaxLingering) {
        if (auto* oldest = static_cast<LingeringClose*>(lingering_.takeFirst().data()))
            oldest->Finish();
    }
    lingering_.append(new LingeringClose(fd_, timeoutMs, parent));
    fd_ = -1;
    closeNoted_ = closedByReset_ = false;
}

void FTPChannelWatch::Drop()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    closeNoted_ = closedByReset_ = false;
}
