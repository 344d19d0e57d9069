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

#undef ZARNO_PENDING_STEPS
