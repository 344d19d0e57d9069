#include "support/FreePorts.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kBlock = 100;
constexpr int kLowest = 10000;  // clear of the well-known services' ports
// Where the blocks' locks live: one folder for every user and checkout of the machine.
constexpr const char* kLockFolder = "/tmp/zarno-test-ports";

// The kernel's ephemeral range, from which outgoing connections take their local ports.
std::pair<int, int> ephemeralRange()
{
    QFile file(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        bool lowOk = false, highOk = false;
        if (fields.size() == 2) {
            const int low = fields.at(0).toInt(&lowOk), high = fields.at(1).toInt(&highOk);
            if (lowOk && highOk && low <= high)
                return {low, high};
        }
    }
    return {32768, 60999};
}

// The block's lock, held until the process ends (the descriptor stays open);
// -1 when another process holds it or it is another user's we may not open,
// -2 when there is no lock folder to use.
int lockBlock(int first)
{
    if (::mkdir(kLockFolder, 0777) == 0)
        ::chmod(kLockFolder, 01777);
    const QByteArray path = QByteArray(kLockFolder) + '/' + QByteArray::number(first);
    const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EACCES && ::access(path.constData(), F_OK) == 0 ? -1 : -2;
    // Readable by every user whatever the creator's umask, so that another user's suite
    // can take part (only the creator may change it; for the others this does nothing).
    ::fchmod(fd, 0666);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool isPortFree(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Without SO_REUSEADDR a port that a closed connection still holds
    // (TIME_WAIT) counts as taken too.
    const bool ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

PortRange freePorts(int count)
{
    if (count < 1 || count > kBlock)
        return {};
    const auto [ephemeralLow, ephemeralHigh] = ephemeralRange();
    std::vector<int> blocks;
    for (int first = kLowest; first + kBlock - 1 <= 65535; first += kBlock) {
        const int last = first + kBlock - 1;
        if (last < ephemeralLow || first > ephemeralHigh)
            blocks.push_back(first);
    }
    std::shuffle(blocks.begin(), blocks.end(), *QRandomGenerator::system());
    for (int first : blocks) {
        const int lock = lockBlock(first);
        if (lock == -1)
            continue;
        bool free = true;
        for (int port = first; free && port < first + count; ++port)
            free = isPortFree(quint16(port));
        if (free)
            return {quint16(first), quint16(first + count - 1)};
        if (lock >= 0)
            ::close(lock);
    }
    return {};
}

PortRange clientDataPorts()
{
    static const PortRange ports = freePorts(50);
    return ports;
}
