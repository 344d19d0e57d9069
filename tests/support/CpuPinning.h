#pragma once

#include <QString>
#include <sched.h>

// Pins every thread of the test process to one CPU, so that the servers it
// starts afterwards (pyftpdlib through QProcess, vsftpd and the sessions it
// forks) inherit that CPU and share it with the client: a socket signal's
// handler and the steps that follow it then run in the orders a loaded
// machine gives them. The CPU is the one the process runs on, from those it
// may use, so that suites run in parallel do not all meet on CPU 0. The
// destructor gives every thread the CPUs the process had before.
class CpuPinning {
public:
    CpuPinning();
    ~CpuPinning();
    CpuPinning(const CpuPinning&) = delete;
    CpuPinning& operator=(const CpuPinning&) = delete;

    bool isPinned() const { return cpu_ >= 0; }
    // The CPU pinned to; -1 when pinning failed (see errorString()).
    int cpu() const { return cpu_; }
    QString errorString() const { return error_; }
    // The CPUs this process's main thread may run on now, as "0-3,6".
    static QString allowedCpus();

private:
    cpu_set_t original_;
    int cpu_ = -1;
    QString error_;
};
