/*
 * Confines the process's threads to one CPU and later gives them back the set saved at
 * construction. The constructor picks a CPU from that set and applies it to each thread listed
 * under /proc/self/task, but the main thread alone decides success. If that fails, cpu_ stays -1
 * and the destructor changes nothing.
 */
#include "support/CpuPinning.h"

#include <QDir>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The ids of this process's threads.
QList<pid_t> threadIds()
{
    QList<pid_t> ids;
    const QStringList entries = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const pid_t id = pid_t(entry.toInt(&ok));
        if (ok)
            ids << id;
    }
    return ids;
}

// Gives every thread the set; false when the main thread refused it. A thread
// that ended meanwhile is no failure.
bool applyToAllThreads(const cpu_set_t& set, QString* error)
{
    // On Linux the main thread's id equals the process id.
    const pid_t self = ::getpid();
    bool mainDone = false;
    for (pid_t id : threadIds()) {
        if (::sched_setaffinity(id, sizeof set, &set) == 0) {
            mainDone = mainDone || id == self;
        } else if (id == self && error) {
            *error = QStringLiteral("sched_setaffinity: ") + QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    return mainDone;
}

} // namespace

CpuPinning::CpuPinning()
{
    CPU_ZERO(&original_);
    if (::sched_getaffinity(0, sizeof original_, &original_) != 0) {
        error_ = QStringLiteral("sched_getaffinity: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    int chosen = ::sched_getcpu();
    // The current CPU may be unknown or outside the saved set; the lowest allowed one is then
    // taken.
    if (chosen < 0 || !CPU_ISSET(chosen, &original_)) {
        chosen = -1;
        for (int i = 0; i < CPU_SETSIZE && chosen < 0; ++i) {
            if (CPU_ISSET(i, &original_))
                chosen = i;
        }
    }
    if (chosen < 0) {
        error_ = QStringLiteral("no CPU is allowed");
        return;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(chosen, &one);
    if (applyToAllThreads(one, &error_))
        cpu_ = chosen;
}

CpuPinning::~CpuPinning()
{
    if (cpu_ >= 0)
        applyToAllThreads(original_, nullptr);
}

QString CpuPinning::allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return QStringLiteral("?");
    QStringList ranges;
    for (int i = 0; i < CPU_SETSIZE; ++i) {
        if (!CPU_ISSET(i, &set))
            continue;
        // Extends a run as far as it goes, then continues after it: with 0, 1, 2, 3 and 6 allowed,
        // i = 0 reaches last = 3, and the result is "0-3,6".
        int last = i;
        while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set))
            ++last;
        ranges << (last == i ? QString::number(i) : QStringLiteral("%1-%2").arg(i).arg(last));
        i = last;
    }
    return ranges.join(u',');
}
