#include "app/CurlDownload.h"

#include "BuildConfig.h"
#include "core/Desktop.h"
#include "app/FirmwareNames.h"
#include "core/Globals.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <filesystem>
#include <system_error>

namespace {

const QString ServerDirectory = QStringLiteral("/Zarno/firmware/");
const QString CurlProgram = QStringLiteral("curl");
constexpr int CurlTimedOut = 28;

bool holdsSeparatorOrControl(const QString& name)
{
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// A listed name as it may be shown in the log: control characters as escapes.
QString printable(const QString& name)
{
    QString out;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Renames over an existing file, which QFile::rename refuses to do.
bool replaceFile(const QString& from, const QString& to, QString& error)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                            std::filesystem::path(QFile::encodeName(to).toStdString()), ec);
    if (ec)
        error = QString::fromLocal8Bit(ec.message());
    return !ec;
}

// Clears the host's busy state however the download ends.
class BusyGuard {
public:
    explicit BusyGuard(CurlDownloadHost& host) : host_(host) { host_.setDownloadBusy(true); }
    ~BusyGuard() { host_.setDownloadBusy(false); }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    CurlDownloadHost& host_;
};

} // namespace

CurlDownload::CurlDownload(CurlDownloadHost& host, QObject* parent)
    : QObject(parent), host_(host), server_(QStringLiteral("ftp://") + QString::fromUtf8(BuildConfig::FtpHost))
{
}

void CurlDownload::setServerAddress(const QString& address)
{
    server_ = address;
}

void CurlDownload::DoDownload()
{
    BusyGuard busy(host_);
    // Taken once: every file of this download goes into this folder.
    folder_ = FirmwareNames::folderWithSeparator(Globals::m_FolderPath);

    host_.setCopyButtonEnabled(false);
    Globals::SetStatusText(QStringLiteral("Connecting to ") + server_
                               + QStringLiteral(". Please be patient, this takes a few seconds."),
                           false);
    bGettingDIR = true;
    bConnected = false;

    QByteArray listing;
    const RunResult result = runListing(listing);
    Globals::m_Data = QString::fromUtf8(listing)
                          .remove(u'#')
                          .remove(QStringLiteral(" 100.0%"))
                          .trimmed();
    if (!result.ok()) {
        Globals::SetStatusText(QStringLiteral("Unable to connect to Brontel server. Error: ") + errorText(result), false);
        logTimeoutIfAny(result);
        host_.setCopyButtonEnabled(true);
        folder_.clear();
        return;
    }

    const QStringList lines = Globals::m_Data.split(u'\n');
    bGettingDIR = false;
    Globals::m_Data.clear();

    QStringList files;
    if (cURLGetNewRevision(lines, FirmwareNames::Prefix, FirmwareNames::Extension))
        files << strFileName;

    if (!files.isEmpty()) {
        for (const QString& line : lines) {
            if (line.compare(FirmwareNames::ReleaseNotes, Qt::CaseInsensitive) == 0) {
                files << FirmwareNames::ReleaseNotes;
                break;
            }
        }
        int arrived = 0;
        for (const QString& name : files) {
            if (fetchFile(folder_, name))
                ++arrived;
        }
        Globals::SetStatusText(QStringLiteral("Copied %1 file from Brontel.").arg(arrived), false);
    } else {
        Globals::SetStatusText(QStringLiteral("Your folder has the most recent Zarno firmware files from Brontel."), false);
    }

    host_.Checklocalfiles();
    host_.CheckZarnoRevisions();
    host_.setCopyButtonEnabled(true);
    folder_.clear();
}

bool CurlDownload::cURLGetNewRevision(const QStringList& names, const QString& prefix, const QString& extension)
{
    double bestValue = 0;
    qsizetype bestIndex = -1;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString name = names[i].trimmed();
        if (holdsSeparatorOrControl(name)) {
            Globals::SetStatusText(QStringLiteral("Passed over the listed name \"") + printable(name)
                                       + QStringLiteral("\": it holds a path separator or a control character."),
                                   true);
            continue;
        }
        if (!FirmwareNames::isFirmwareName(name, prefix, extension))
            continue;
        const double value = FirmwareNames::revisionValue(FirmwareNames::revisionText(name, prefix, extension));
        if (value > bestValue) {
            bestValue = value;
            bestIndex = i;
        }
    }

    const double localValue = prefix.compare(FirmwareNames::Prefix, Qt::CaseInsensitive) == 0
        ? FirmwareNames::revisionValue(host_.hmcuRevision())
        : 0;
    if (bestIndex < 0 || bestValue <= localValue)
        return false;
    strFileName = names[bestIndex].trimmed();
    return true;
}

void CurlDownload::MyShell_DataAvailable(const QByteArray& output)
{
    const QString text = decoder_(output);
    if (bGettingDIR)
        Globals::m_Data = text;
    else
        Globals::m_Data += text;

    const QString data = Globals::m_Data;
    const QStringList fields = data.split(u'\n');
    qsizetype count = fields.size();
    if (!bGettingDIR) {
        // The last field is empty or a line still waiting for its line feed.
        Globals::m_Data = data.endsWith(u'\n') ? QString() : fields.last();
        --count;
    }

    for (qsizetype i = 0; i < count; ++i) {
        const QString line = fields[i].trimmed();
        // The progress bar's lines, and any line it shares, are dropped whole.
        if (line.isEmpty() || line.contains(u'#'))
            continue;
        Globals::SetStatusText(line, true);
        if (!bConnected && line.contains(QStringLiteral("connected"), Qt::CaseInsensitive)) {
            const QString folder = folder_.isEmpty() ? Globals::m_FolderPath : folder_;
            Globals::SetStatusText(QStringLiteral("Connected to Brontel server."), false);
            Globals::SetStatusText(QStringLiteral("Copying files to \"") + folder + u'"', false);
            bConnected = true;
        }
    }
}

void CurlDownload::MyShell_Completed()
{
}

bool CurlDownload::ShowReleaseNotes()
{
    const QString folder = FirmwareNames::folderWithSeparator(Globals::m_FolderPath);
    const QString path = folder + FirmwareNames::ReleaseNotes;
    // An empty folder path names no folder: the bare name would be looked up
    // in the working directory.
    if (folder.isEmpty() || !QFileInfo::exists(path)) {
        Desktop::get().messageBox(QStringLiteral("ERROR: File not found! (zarnofwnotes.rtf)"));
        return false;
    }
    Desktop::get().startDetached(QStringLiteral("xdg-open"), {QFileInfo(path).absoluteFilePath()});
    return true;
}

// Both runs start with "-q" (it only works as the first argument): a user's
// curlrc could otherwise change what is fetched and where it goes.
CurlDownload::RunResult CurlDownload::runListing(QByteArray& output)
{
    // Standard output alone holds the names: the progress bar on standard
    // error would otherwise run into the first of them.
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(CurlProgram,
                  {QStringLiteral("-q"), QStringLiteral("-#"), QStringLiteral("-l"), QStringLiteral("--globoff"),
                   QStringLiteral("--connect-timeout"), QString::number(timeouts_.connectSeconds),
                   QStringLiteral("--max-time"), QString::number(timeouts_.listingSeconds),
                   server_ + ServerDirectory});
    RunResult result;
    if (!process.waitForStarted())
        return result;
    result.started = true;
    process.waitForFinished(-1);
    output = process.readAllStandardOutput();
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    return result;
}

bool CurlDownload::fetchFile(const QString& folder, const QString& name)
{
    const QString finalPath = folder + name;
    // A leading "." and the ".part" ending keep an unfinished file out of the naming rule.
    const QString partPath = folder + u'.' + name + QStringLiteral(".part");

    Globals::m_Data.clear();
    decoder_.resetState();

    // The output path is complete, so curl needs no working directory; one that
    // has vanished would keep curl from starting instead of failing the file.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(CurlProgram,
                  {QStringLiteral("-q"), QStringLiteral("-#"), QStringLiteral("-v"), QStringLiteral("--globoff"),
                   QStringLiteral("--connect-timeout"), QString::number(timeouts_.connectSeconds),
                   QStringLiteral("--speed-limit"), QStringLiteral("1"),
                   QStringLiteral("--speed-time"), QString::number(timeouts_.stallSeconds),
                   QStringLiteral("-o"), partPath, fileUrl(name)});
    const RunResult result = pollUntilFinished(process);
    MyShell_Completed();
    Globals::m_Data.clear();

    if (!result.ok()) {
        QFile::remove(partPath);
        Globals::SetStatusText(QStringLiteral("Could not copy \"") + name + QStringLiteral("\" from Brontel. Error: ")
                                   + errorText(result),
                               false);
        logTimeoutIfAny(result);
        return false;
    }
    QString error;
    if (!replaceFile(partPath, finalPath, error)) {
        QFile::remove(partPath);
        Globals::SetStatusText(QStringLiteral("Could not save \"") + name + QStringLiteral("\" in the firmware folder: ")
                                   + error,
                               false);
        return false;
    }
    Globals::SetStatusText(QStringLiteral("Copied \"") + name + QStringLiteral("\" from Brontel"), false);
    return true;
}

CurlDownload::RunResult CurlDownload::pollUntilFinished(QProcess& process)
{
    RunResult result;
    if (!process.waitForStarted())
        return result;
    result.started = true;
    // Wait at most 5 ms at a time, passing on whatever output has come in.
    while (process.state() != QProcess::NotRunning) {
        process.waitForFinished(5);
        drainOutput(process);
    }
    drainOutput(process);
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    return result;
}

void CurlDownload::drainOutput(QProcess& process)
{
    // Log lines pump the event loop, which may read more output meanwhile.
    while (process.bytesAvailable() > 0)
        MyShell_DataAvailable(process.readAll());
}

QString CurlDownload::fileUrl(const QString& name) const
{
    // One path segment whatever the name holds.
    return server_ + ServerDirectory + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

QString CurlDownload::errorText(const RunResult& result)
{
    if (!result.started)
        return QStringLiteral("curl could not be started");
    if (result.crashed)
        return QStringLiteral("curl crashed");
    return QString::number(result.exitCode);
}

void CurlDownload::logTimeoutIfAny(const RunResult& result)
{
    if (result.started && !result.crashed && result.exitCode == CurlTimedOut)
        Globals::SetStatusText(QStringLiteral("The Brontel server did not answer."), false);
}
