// Directory listings (on a logged-on session or as a full session of their
// own) and the server's status and system information.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPDataSocket.h"

namespace {

// The text between the first two double quotes of a 257 reply; "" without them.
QString quotedPath(const QString& reply)
{
    return reply.section(u'"', 1, 1);
}

} // namespace

// The listing's own steps after the data connection: NEXT, PWD, LIST and
// LISTEND. Returns false when the step is none of them; listed() runs once
// the whole listing is in.
#define ZARNO_LISTING_STEPS(LISTED)                                                                          \
    const QString listStatus = QStringLiteral("Get full directory list for ") + CurrentWorkingDirectory;     \
    if (StepIs(step, u"NEXT")) {                                                                                 \
        if (ReplyCode == 200)                                                                                \
            NextFTPStep(QStringLiteral("PWD"), QStringLiteral("PWD"), QStringLiteral("Get working directory for ")); \
        else                                                                                                 \
            ErrorEnding(ReplyLine);                                                                          \
    } else if (StepIs(step, u"PWD")) {                                                                           \
        if (ReplyCode == 257) {                                                                              \
            CurrentWorkingDirectory = quotedPath(ReplyLine);                                                 \
            QString command = UseNameList ? QStringLiteral("NLST") : QStringLiteral("LIST");                 \
            if (ShowInvisible)                                                                               \
                command += QStringLiteral(" -a");                                                            \
            NextFTPStep(QStringLiteral("LIST"), command,                                                     \
                        QStringLiteral("Get full directory list for ") + CurrentWorkingDirectory);           \
        } else {                                                                                             \
            ErrorEnding(ReplyLine);                                                                          \
        }                                                                                                    \
    } else if (StepIs(step, u"LIST")) {                                                                          \
        TransferStep(ReplyLine, ReplyCode, QStringLiteral("LISTEND"), listStatus);                           \
    } else if (StepIs(step, u"LISTEND")) {                                                                       \
        if (ReplyCode != 200)                                                                                \
            ErrorEnding(ReplyLine);                                                                          \
        else if (TransferFinished())                                                                         \
            LISTED;                                                                                          \
    }

void FTPSessionClass::ExecuteGetDirListImmediateSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    const QString step = CurrentFTPStep;
    auto next = [this] { NextFTPStep(QStringLiteral("NEXT"), QStringLiteral("NOOP"), QStringLiteral("NOOP")); };
    if (StepIs(step, u"START")) {
        EnterDataConnection();
    } else if (DataConnectionPrefix(ReplyLine, ReplyCode, next)) {
    } else if (StepIs(step, u"NEXT") || StepIs(step, u"PWD") || StepIs(step, u"LIST") || StepIs(step, u"LISTEND")) {
        ZARNO_LISTING_STEPS(OpenSessionEnding(QStringLiteral("The file list has been transferred.")))
    } else {
        UnknownStepEnding();
    }
}

void FTPSessionClass::ExecuteGetDirListSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    const QString step = CurrentFTPStep;
    auto next = [this] { NextFTPStep(QStringLiteral("NEXT"), QStringLiteral("NOOP"), QStringLiteral("NOOP")); };
    if (LogonPrefix(ReplyLine, ReplyCode, true, [this] { SendAsciiType(); })) {
    } else if (StepIs(step, u"TYPE")) {
        if (ReplyCode == 200)
            EnterDataConnection();
        else
            ErrorEnding(ReplyLine);
    } else if (DataConnectionPrefix(ReplyLine, ReplyCode, next)) {
    } else if (StepIs(step, u"NEXT") || StepIs(step, u"PWD") || StepIs(step, u"LIST") || StepIs(step, u"LISTEND")) {
        ZARNO_LISTING_STEPS(FullSessionEnding())
    } else if (StepIs(step, u"QUIT")) {
        QuitStepEnding(QStringLiteral("The file list has been transferred."));
    } else {
        UnknownStepEnding();
    }
}

#undef ZARNO_LISTING_STEPS

// STAT and SYST open a data connection first, as the other requests do; their
// answer comes on the control connection.
#define ZARNO_INFO_STEPS(STEP, COMMAND, STATUS, FINAL_CODE)                                                 \
    const QString step = CurrentFTPStep;                                                                    \
    auto next = [this] { NextFTPStep(QStringLiteral("NEXT"), QStringLiteral("NOOP"), QStringLiteral("NOOP")); }; \
    if (StepIs(step, u"START")) {                                                                               \
        EnterDataConnection();                                                                              \
    } else if (DataConnectionPrefix(ReplyLine, ReplyCode, next)) {                                          \
    } else if (StepIs(step, u"NEXT")) {                                                                         \
        if (ReplyCode == 200)                                                                               \
            NextFTPStep(QStringLiteral(STEP), QStringLiteral(COMMAND), QStringLiteral(STATUS));             \
        else                                                                                                \
            ErrorEnding(ReplyLine);                                                                         \
    } else if (StepIs(step, u"" STEP)) {                                                                        \
        if (ReplyCode == 150 || ReplyCode == 125) {                                                         \
        } else if (ReplyCode == FINAL_CODE) {                                                               \
            OpenSessionEnding(QStringLiteral("System information received."));                              \
        } else {                                                                                            \
            ErrorEnding(ReplyLine);                                                                         \
        }                                                                                                   \
    } else {                                                                                                \
        UnknownStepEnding();                                                                                \
    }

void FTPSessionClass::ExecuteStatusSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    ZARNO_INFO_STEPS("STATUS", "STAT", "Get System Status", 211)
}

void FTPSessionClass::ExecuteSystemInfoSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    ZARNO_INFO_STEPS("SYSTEM", "SYST", "Get system information.", 215)
}

#undef ZARNO_INFO_STEPS
