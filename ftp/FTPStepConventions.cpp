// The conventions every step sequence shares (endings, the logon prefix, the
// data-connection prefix and the transfer wait), and the logon and logoff
// sequences built from them.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPCommandSocket.h"
#include "ftp/FTPConnectionTimer.h"
#include "ftp/FTPDataSocket.h"

#include <QRegularExpression>

// Puts the reply line first and the buffered reply text after it. crForm only changes the
// separator between them, to a carriage return; the AUTH, PBSZ and PROT steps use it.
void FTPSessionClass::ErrorEnding(const QString& replyLine, bool crForm)
{
    EndFTPSession(QStringLiteral("Error: ") + replyLine + (crForm ? u'\r' : u'\n') + BufferText());
}

void FTPSessionClass::UnknownStepEnding()
{
    EndFTPSession(QStringLiteral("Unknown error during (") + CurrentFTPStep + QStringLiteral(")."));
}

// Ends an operation successfully without sending QUIT. When nothing is running it returns at once,
// so an operation that has already ended is not reported again.
void FTPSessionClass::OpenSessionEnding(const QString& successText)
{
    if (!m_Running)
        return;
    StopOperation();
    KeepTreeLocalDirectory(true);
    if (!FTPStatusInstance)
        return;
    ReportPassedOver();
    // Tested again because the status object may be gone once ReportPassedOver has returned.
    if (FTPStatusInstance)
        FTPStatusInstance->Successful_FTP(successText);
}

// Extracts the quoted path from a PWD reply, where a doubled quote stands for one quote in the
// name: 257 "/a""b" gives /a"b. The result is empty when there is no opening quote or the closing
// one is missing.
QString FTPSessionClass::PwdAnswer(const QString& replyLine)
{
    const qsizetype open = replyLine.indexOf(u'"');
    if (open < 0)
        return {};
    QString path;
    for (qsizetype i = open + 1; i < replyLine.size(); ++i) {
        if (replyLine.at(i) != u'"') {
            path += replyLine.at(i);
        } else if (i + 1 < replyLine.size() && replyLine.at(i + 1) == u'"') {
            path += u'"';
            // Skips the second quote of the pair, which would otherwise be taken for the closing
            // one.
            ++i;
        } else {
            return path;
        }
    }
    return {};  // the quote never closes
}

// Does not end the session yet. It sends QUIT and enters the QUIT step, where QuitStepEnding does
// the ending once the server has answered.
void FTPSessionClass::FullSessionEnding()
{
    NextFTPStep(QStringLiteral("QUIT"), QStringLiteral("QUIT"), QStringLiteral("FTP Session Complete."));
}

void FTPSessionClass::QuitStepEnding(const QString& successText)
{
    // Takes in what the server has sent but nobody has read yet, before the session ends.
    if (CommandSocket)
        Buffer += CommandSocket->readAll();
    EndFTPSession(successText);
}

// Handles the current step if it belongs to the logon and returns true, even when the step ended
// in an error. False means the step is not a logon step and the caller must handle it. The path is
// CONNECT, with FTPS then AUTH, PBSZ and PROT, then USER, PASS and, if directoryStep is set, CWD;
// loggedOn runs at the end.
bool FTPSessionClass::LogonPrefix(const QString& replyLine, qint64 replyCode, bool directoryStep,
                                  const std::function<void()>& loggedOn)
{
    const QString step = CurrentFTPStep;
    auto enterUser = [this] {
        NextFTPStep(QStringLiteral("USER"), QStringLiteral("USER ") + ServerUserID, QStringLiteral("Send UserID"));
    };
    // Reached from USER or PASS, whichever brings the 230. An empty directory skips CWD and stays
    // where the server put the login.
    auto afterLogin = [this, directoryStep, loggedOn] {
        const QString dir = GetServerDirectoryPathName();
        if (directoryStep && !dir.isEmpty())
            NextFTPStep(QStringLiteral("CWD"), QStringLiteral("CWD ") + dir, QStringLiteral("Change directory to: ") + dir);
        else
            loggedOn();
    };

    if (StepIs(step, u"CONNECT")) {
        if (replyCode != 220 && replyCode != 530) {
            ErrorEnding(replyLine);
        } else {
            if (GetReplyText().contains(u"Microsoft", Qt::CaseInsensitive))
                NT = true;
            if (FTPS)
                NextFTPStep(QStringLiteral("AUTH"), QStringLiteral("AUTH TLS"), QStringLiteral("\"Sending AUTH\""));
            else
                enterUser();
        }
    } else if (StepIs(step, u"AUTH")) {
        // No next step is entered here, because the TLS handshake has to finish before PBSZ can be
        // sent over the protected connection.
        if (replyCode == 234)
            StartTls();
        else
            ErrorEnding(replyLine, true);
    } else if (StepIs(step, u"PBSZ")) {
        if (replyCode == 200)
            NextFTPStep(QStringLiteral("PROT"), QStringLiteral("PROT P"), QStringLiteral("Sending PROT"));
        else
            ErrorEnding(replyLine, true);
    } else if (StepIs(step, u"PROT")) {
        if (replyCode == 200) {
            // Set only once the server has agreed to PROT P; DataConnectionPrefix passes it on to
            // Listen. USER follows after this, so with FTPS the user name and password go out
            // encrypted.
            m_ProtectData = true;
            enterUser();
        } else if (replyCode == 534) {
            EndFTPSession(QStringLiteral("Error: The server refused to protect the data connection."));
        } else {
            ErrorEnding(replyLine, true);
        }
    } else if (StepIs(step, u"USER")) {
        if (replyCode == 331)
            NextFTPStep(QStringLiteral("PASS"), QStringLiteral("PASS ") + ServerPassword, QStringLiteral("Send Password"));
        else if (replyCode == 230)  // no password needed
            afterLogin();
        else
            ErrorEnding(replyLine);
    } else if (StepIs(step, u"PASS")) {
        if (replyCode == 230)
            afterLogin();
        else
            ErrorEnding(replyLine);
    } else if (directoryStep && StepIs(step, u"CWD")) {
        if (replyCode == 250)
            loggedOn();
        else
            ErrorEnding(replyLine);
    } else {
        return false;
    }
    return true;
}

void FTPSessionClass::EnterDataConnection()
{
    // A channel left from an earlier step goes before the next one is negotiated.
    if (DataSocket)
        DataSocket->CloseChannel();
    m_AwaitingClose = false;
    // Active mode has no command to send before listening, so a NOOP brings the reply that moves
    // the session on to the NOTPASV step.
    if (PassiveMode)
        NextFTPStep(QStringLiteral("PASV"), QStringLiteral("PASV"), QStringLiteral("Passive Mode"));
    else
        NextFTPStep(QStringLiteral("NOTPASV"), QStringLiteral("NOOP"), QString());
}

// Works like LogonPrefix: true means the step was handled here, false leaves it to the caller.
// ready runs once the port is settled, after a usable 227 in passive mode or a 200 to PORT in
// active mode.
bool FTPSessionClass::DataConnectionPrefix(const QString& replyLine, qint64 replyCode,
                                           const std::function<void()>& ready)
{
    const QString step = CurrentFTPStep;
    if (StepIs(step, u"PASV")) {
        if (replyCode != 227)
            ErrorEnding(replyLine);
        else if (CalcSetPassivePort(replyLine))
            ready();
    } else if (StepIs(step, u"NOTPASV")) {
        if (replyCode != 200) {
            ErrorEnding(replyLine);
        } else if (!DataSocket || !CommandSocket) {
            EndFTPSession(QStringLiteral("Data Socket is no longer active."));
        } else {
            // Listening comes first, so the server can connect as soon as it has the port.
            const quint16 port = DataSocket->Listen(CommandSocket->localAddress(), DataPortStart, DataPort, DataPortEnd,
                                                    CommandSocket->peerAddress(), m_ProtectData, ServerAddress,
                                                    DataSslConfiguration());
            if (port == 0) {
                EndFTPSession(QStringLiteral("Error: Unable to listen for the data connection."));
            } else {
                // Stores the port that was really opened, which can differ from the one asked for,
                // before the status text and later listens use it.
                DataPort = port;
                NextFTPStep(QStringLiteral("PORT"), QStringLiteral("PORT ") + BuildPortString(),
                            QStringLiteral("Set data port to: %1").arg(DataPort));
            }
        }
    } else if (StepIs(step, u"PORT")) {
        if (replyCode == 200)
            ready();
        else
            ErrorEnding(replyLine);
    } else {
        return false;
    }
    return true;
}

void FTPSessionClass::TransferStep(const QString& replyLine, qint64 replyCode, const QString& endStep,
                                   const QString& statusText)
{
    // A preliminary reply leaves the step unchanged, because the same command still owes its final
    // reply, which comes back into this method.
    if (replyCode == 150 || replyCode == 125) {
        if (DataSocket)
            DataSocket->TransferAccepted(AnnouncedSize(replyLine));
    } else if (replyCode == 226) {
        // A 226 on the command connection can arrive before the last data has been read, so the
        // end of the transfer also depends on the data channel closing. The step to finish in is
        // recorded before the NOOP that leads there is sent.
        m_AwaitingClose = true;
        m_CloseWaitStep = endStep;
        NextFTPStep(endStep, QStringLiteral("NOOP"), statusText);
    } else {
        ErrorEnding(replyLine);
    }
}

// Returns the byte count the server announces, or -1 when it is unknown: "150 Opening data
// connection for a.bin (5120 bytes)" gives 5120.
qint64 FTPSessionClass::AnnouncedSize(const QString& replyLine) const
{
    // In ASCII the line ends may change the count, and a restart sends only the rest.
    if (m_TypeOnServer != u"I" || StepIs(FTPSessionType, u"RestartGetSingleFile"))
        return -1;
    // Up to 18 digits fit a qint64 with room to spare. A count with separators, such as (5,120
    // bytes), does not match and gives -1.
    static const QRegularExpression size(QStringLiteral("\\((\\d{1,18}) bytes\\)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = size.match(replyLine);
    return m.hasMatch() ? SaturatingNumber(m.capturedView(1)) : -1;
}

// Returns true only when the channel has finished and CommitTransfer succeeded. On false the
// caller must not go on to its next step: either the channel is still open and the wait has been
// set up, or the transfer could not be completed.
bool FTPSessionClass::TransferFinished()
{
    if (!DataSocket) {
        EndFTPSession(QStringLiteral("Data Socket is no longer active."));
        return false;
    }
    if (DataSocket->ChannelFinished()) {
        m_AwaitingClose = false;
        ResetConnectionTimer();
        return DataSocket->CommitTransfer();
    }
    m_AwaitingClose = true;
    // Ties the wait to the step that is asking, and the timer restarts so that the wait gets its
    // full time.
    m_CloseWaitStep = CurrentFTPStep;
    ResetConnectionTimer();
    return false;
}

// ---------------------------------------------------------------- logon and logoff

void FTPSessionClass::ExecuteLogonSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    // A step the logon does not know is ignored.
    LogonPrefix(ReplyLine, ReplyCode, false, [this] { OpenSessionEnding(QStringLiteral("Connected to Brontel server.")); });
}

// The reply code is ignored: whatever the server answers to QUIT, the session is over.
void FTPSessionClass::ExecuteLogoffSteps(const QString&, qint64)
{
    if (StepIs(CurrentFTPStep, u"QUIT"))
        QuitStepEnding(QStringLiteral("Logoff Complete."));
    else
        UnknownStepEnding();
}

// On false the operation has already been ended with the error, so the caller must return without
// entering a step or ending it again.
bool FTPSessionClass::ExpectReply(const QString& replyLine, qint64 replyCode, qint64 wanted)
{
    if (replyCode == wanted)
        return true;
    ErrorEnding(replyLine);
    return false;
}

void FTPSessionClass::SendTransferType()
{
    NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE ") + FTPTransferType, QStringLiteral("Change transfer type."));
}

// Enters the same TYPE step as SendTransferType but asks for ASCII whatever FTPTransferType holds.
// The step name alone does not tell which of the two was sent.
void FTPSessionClass::SendAsciiType()
{
    NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE A"), QStringLiteral("Change transfer type to ASCII."));
}
