/*
 * Turns a session's reports into status lines and completion flags held in Globals. Each report
 * except progress, which is ignored, first refreshes the time stamp. An error or a success then
 * sets FTPDone, and an error sets FTPError before it, so code that sees FTPDone can already rely
 * on FTPError. Nothing here clears these flags.
 */
#include "ftp/FTPStatusClass.h"

#include "BuildConfig.h"
#include "core/Globals.h"

#include <QLocale>

FTPStatusClass::FTPStatusClass(FTPSessionClass* session) : Session(session) {}

QString FTPStatusClass::ConnectingMessage()
{
    // Made once: every status line of a session is compared with it.
    static const QString text = QStringLiteral("Connecting to ") + QString::fromUtf8(BuildConfig::FtpHost)
        + QStringLiteral(". Please be patient, this takes a few seconds.");
    return text;
}

void FTPStatusClass::Error_FTP(const QString& message)
{
    Globals::UpdateTimeStamp();
    Globals::FTPError = true;
    Globals::FTPDone = true;
    Globals::SetStatusText(message, true);
}

void FTPStatusClass::Progress_FTP(qint64) {}

void FTPStatusClass::Successful_FTP(const QString& message)
{
    Globals::UpdateTimeStamp();
    QString line = message;
    bool verbose = true;
    // The texts compared here must match, apart from case, what the step sequences pass to their
    // endings. A reworded ending falls through and is logged unchanged as verbose.
    if (message.compare(u"File Transfer Complete.", Qt::CaseInsensitive) == 0) {
        line = QStringLiteral("Copied \"") + Globals::FTPFile + QStringLiteral("\" from Brontel");
        verbose = false;
    } else if (message.compare(u"Connected to Brontel server.", Qt::CaseInsensitive) == 0) {
        verbose = false;
    } else if (message.compare(u"Logoff Complete.", Qt::CaseInsensitive) == 0) {
        line = QStringLiteral("Ready");
        verbose = false;
    }
    Globals::FTPDone = true;
    Globals::SetStatusText(line, verbose);
}

void FTPStatusClass::Response_FTP(const QString& text)
{
    Globals::UpdateTimeStamp();
    if (text.isEmpty())
        return;
    // The first RETR is replaced by one line naming the target folder. mRETR then stays set, so
    // later RETR lines are logged as they are.
    if (!Globals::mRETR && QStringView(text).left(4).compare(u"RETR", Qt::CaseInsensitive) == 0) {
        Globals::mRETR = true;
        Globals::SetStatusText(QStringLiteral("Copying files to \"") + Globals::m_FolderPath + u'"', false);
        return;
    }
    Globals::SetStatusText(text, true);
}

QString FTPStatusClass::FormatBytes(qint64 byteCount)
{
    const QLocale c = QLocale::c();
    // The limits are exclusive: 1024 gives "1024 bytes", 1536 gives "2 KB" and 1572864 gives "1.5
    // MB".
    if (byteCount > 1048576)
        return c.toString(double(byteCount) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    if (byteCount > 1024)
        return c.toString(double(byteCount) / 1024.0, 'f', 0) + QStringLiteral(" KB");
    return QString::number(byteCount) + QStringLiteral(" bytes");
}

void FTPStatusClass::Status_FTP(const QString& text)
{
    Globals::UpdateTimeStamp();
    Globals::SetStatusText(text, text != ConnectingMessage());
}
