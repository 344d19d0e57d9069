#include "ftp/FTPChannelWatch.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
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
        Drain();
    }
    ~LingeringClose() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    void Finish()
    {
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
    closedByReset_ = ::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE;
}

void FTPChannelWatch::Linger(int timeoutMs, QObject* parent)
{
    if (fd_ < 0)
        return;
    lingering_.removeAll(nullptr);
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
