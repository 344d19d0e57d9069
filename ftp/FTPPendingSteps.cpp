// Step handlers whose sequences are not built yet. Each one that a later
// sequence file defines is removed from here.
#include "ftp/FTPDataSocket.h"
#include "ftp/FTPSessionClass.h"

namespace {
const QString kNotAvailable = QStringLiteral("Error: Operation not available.");
}

#define ZARNO_PENDING_STEPS(name) \
    void FTPSessionClass::name(const QString&, qint64) { EndFTPSession(kNotAvailable); }

ZARNO_PENDING_STEPS(ExecutePutDirSteps)
ZARNO_PENDING_STEPS(ExecutePutDirImmediateSteps)
ZARNO_PENDING_STEPS(ExecuteGetDirSteps)
ZARNO_PENDING_STEPS(ExecuteGetDirImmediateSteps)
ZARNO_PENDING_STEPS(ExecuteDeleteDirSteps)
ZARNO_PENDING_STEPS(ExecuteDeleteDirImmediateSteps)

#undef ZARNO_PENDING_STEPS

// The directory model comes with the tree sequences.
void FTPSessionClass::SeedDirList(const QString&) {}
void FTPDataSocket::ParseDirectoryList(const QString&) {}
