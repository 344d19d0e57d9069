// Step handlers whose sequences are not built yet. Each one that a later
// sequence file defines is removed from here.
#include "ftp/FTPDataSocket.h"
#include "ftp/FTPSessionClass.h"

namespace {
const QString kNotAvailable = QStringLiteral("Error: Operation not available.");
}

#define ZARNO_PENDING_STEPS(name) \
    void FTPSessionClass::name(const QString&, qint64) { EndFTPSession(kNotAvailable); }

ZARNO_PENDING_STEPS(ExecuteAbortTransferSteps)
ZARNO_PENDING_STEPS(ExecuteChangeDirSteps)
ZARNO_PENDING_STEPS(ExecuteParentDirSteps)
ZARNO_PENDING_STEPS(ExecutePutDirSteps)
ZARNO_PENDING_STEPS(ExecutePutDirImmediateSteps)
ZARNO_PENDING_STEPS(ExecutePutFileSteps)
ZARNO_PENDING_STEPS(ExecutePutSingleFileSteps)
ZARNO_PENDING_STEPS(ExecuteRestartPutSingleFileSteps)
ZARNO_PENDING_STEPS(ExecuteGetDirListSteps)
ZARNO_PENDING_STEPS(ExecuteGetDirListImmediateSteps)
ZARNO_PENDING_STEPS(ExecuteGetFileSteps)
ZARNO_PENDING_STEPS(ExecuteGetSingleFileSteps)
ZARNO_PENDING_STEPS(ExecuteRestartGetSingleFileSteps)
ZARNO_PENDING_STEPS(ExecuteDeleteFileSteps)
ZARNO_PENDING_STEPS(ExecuteDeleteSingleFileSteps)
ZARNO_PENDING_STEPS(ExecuteDeleteDirSteps)
ZARNO_PENDING_STEPS(ExecuteDeleteDirImmediateSteps)
ZARNO_PENDING_STEPS(ExecuteRemoveDirSteps)
ZARNO_PENDING_STEPS(ExecuteMakeDirSteps)
ZARNO_PENDING_STEPS(ExecuteRenameFileSteps)
ZARNO_PENDING_STEPS(ExecuteRenameSingleFileSteps)
ZARNO_PENDING_STEPS(ExecuteChmodSingleFileSteps)
ZARNO_PENDING_STEPS(ExecuteGetWorkingDirSteps)
ZARNO_PENDING_STEPS(ExecuteSystemInfoSteps)
ZARNO_PENDING_STEPS(ExecuteStatusSteps)
ZARNO_PENDING_STEPS(ExecuteSITESteps)
ZARNO_PENDING_STEPS(ExecuteDirectCommandSteps)

#undef ZARNO_PENDING_STEPS
