#pragma once

#include <QtGlobal>

// A run of consecutive TCP ports on 127.0.0.1.
struct PortRange {
    quint16 first = 0;
    quint16 last = 0;

    bool isNull() const { return first == 0; }
    int size() const { return isNull() ? 0 : last - first + 1; }
};

// `count` consecutive ports on 127.0.0.1 (at most 100) that nothing held when
// they were probed by binding. They lie outside the kernel's ephemeral range,
// so that no outgoing connection takes one, in a block of 100 chosen at random
// and locked for the rest of the process, so that test processes that take
// their ports here never share one. A program outside that agreement may still
// bind a port before the caller's server does: a server that finds its port
// taken tries again on a new range. A null range when no block is free.
PortRange freePorts(int count);

// The test process's range for its FTP clients' active data ports (50 ports),
// taken at the first call.
PortRange clientDataPorts();

// Whether port can be bound on 127.0.0.1 now.
bool isPortFree(quint16 port);
