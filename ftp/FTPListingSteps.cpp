// Directory listings (on a logged-on session or as a full session of their
// own) and the server's status and system information.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPDataSocket.h"

// Runs the steps NEXT, PWD, LIST and LISTEND that both listing requests share. The result tells
// whether the current step was one of these, not whether the reply was good: a refused reply still
// returns true, so the caller does not fall through to its other branches.
bool FTPSessionClass::ListingSteps(const QString& replyLine, qint64 replyCode, const std::function<void()>& listed)
{
    const QString step = CurrentFTPStep;
    if (StepIs(step, u"NEXT")) {
        if (ExpectReply(replyLine, replyCode, 200))
            NextFTPStep(QStringLiteral("PWD"), QStringLiteral("PWD"), QStringLiteral("Get working directory for "));
    } else if (StepIs(step, u"PWD")) {
        if (!ExpectReply(replyLine, replyCode, 257))
            return true;
        // Stored before the LIST step is built, because the status texts of this branch and the
        // next one contain it.
        CurrentWorkingDirectory = PwdAnswer(replyLine);
        // The two flags combine, for example into NLST -a; the step is named LIST whichever
        // command is sent.
        QString command = UseNameList ? QStringLiteral("NLST") : QStringLiteral("LIST");
        if (ShowInvisible)
            command += QStringLiteral(" -a");
        NextFTPStep(QStringLiteral("LIST"), command,
                    QStringLiteral("Get full directory list for ") + CurrentWorkingDirectory);
    } else if (StepIs(step, u"LIST")) {
        TransferStep(replyLine, replyCode, QStringLiteral("LISTEND"),
                     QStringLiteral("Get full directory list for ") + CurrentWorkingDirectory);
    } else if (StepIs(step, u"LISTEND")) {
        // TransferFinished is asked only after the reply has been accepted, so a wrong reply never
        // reaches listed.
        if (ExpectReply(replyLine, replyCode, 200) && TransferFinished())
            listed();
    } else {
        return false;
    }
    return true;
}

// Needs a session that is already logged on: START goes straight to the data connection, and there
// is no QUIT step. The empty branches need no body, since the helper called in the condition has
// then done the step's work.
void FTPSessionClass::ExecuteGetDirListImmediateSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    auto next = [this] { NextFTPStep(QStringLiteral("NEXT"), QStringLiteral("NOOP"), QStringLiteral("NOOP")); };
    if (StepIs(CurrentFTPStep, u"START")) {
        EnterDataConnection();
    } else if (DataConnectionPrefix(ReplyLine, ReplyCode, next)) {
    } else if (ListingSteps(ReplyLine, ReplyCode,
                            [this] { OpenSessionEnding(QStringLiteral("The file list has been transferred.")); })) {
    } else {
        UnknownStepEnding();
    }
}

// Puts logon, ASCII type and QUIT around the same listing steps. The helpers are asked in session
// order and the first that claims the step ends the chain; UnknownStepEnding is reached when none
// does.
void FTPSessionClass::ExecuteGetDirListSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    auto next = [this] { NextFTPStep(QStringLiteral("NEXT"), QStringLiteral("NOOP"), QStringLiteral("NOOP")); };
    if (LogonPrefix(ReplyLine, ReplyCode, true, [this] { SendAsciiType(); })) {
    } else if (StepIs(CurrentFTPStep, u"TYPE")) {
        if (ExpectReply(ReplyLine, ReplyCode, 200))
            EnterDataConnection();
    } else if (DataConnectionPrefix(ReplyLine, ReplyCode, next)) {
    } else if (ListingSteps(ReplyLine, ReplyCode, [this] { FullSessionEnding(); })) {
    } else if (StepIs(CurrentFTPStep, u"QUIT")) {
        QuitStepEnding(QStringLiteral("The file list has been transferred."));
    } else {
        UnknownStepEnding();
    }
}

// STAT and SYST open a data connection first, as the other requests do; their
// answer comes on the control connection.
void FTPSessionClass::InfoSteps(const QString& replyLine, qint64 replyCode, const QString& step,
                                const QString& command, const QString& statusText, qint64 finalCode)
{
    auto next = [this] { NextFTPStep(QStringLiteral("NEXT"), QStringLiteral("NOOP"), QStringLiteral("NOOP")); };
    if (StepIs(CurrentFTPStep, u"START")) {
        EnterDataConnection();
    } else if (DataConnectionPrefix(replyLine, replyCode, next)) {
    } else if (StepIs(CurrentFTPStep, u"NEXT")) {
        if (ExpectReply(replyLine, replyCode, 200))
            NextFTPStep(step, command, statusText);
    } else if (StepIs(CurrentFTPStep, step)) {
        // These codes are preliminary, so the step is kept and the next reply is checked;
        // comparing them with finalCode (211 or 215) would refuse them.
        if (replyCode == 150 || replyCode == 125)
            return;  // the answer itself follows
        if (ExpectReply(replyLine, replyCode, finalCode))
            OpenSessionEnding(QStringLiteral("System information received."));
    } else {
        UnknownStepEnding();
    }
}

// 211 is the FTP code for a system status reply. InfoSteps matches on the step name STATUS, not on
// the command STAT.
void FTPSessionClass::ExecuteStatusSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    InfoSteps(ReplyLine, ReplyCode, QStringLiteral("STATUS"), QStringLiteral("STAT"),
              QStringLiteral("Get System Status"), 211);
}

// 215 is the FTP reply code that carries the system type.
void FTPSessionClass::ExecuteSystemInfoSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    InfoSteps(ReplyLine, ReplyCode, QStringLiteral("SYSTEM"), QStringLiteral("SYST"),
              QStringLiteral("Get system information."), 215);
}
