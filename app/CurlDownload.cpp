#include "app/CurlDownload.h"

#include "BuildConfig.h"
#include "core/Desktop.h"
#include "app/FirmwareNames.h"
#include "core/Globals.h"

#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <system_error>

namespace {

const QString ServerDirectory = QStringLiteral("/Zarno/firmware/");
const QString CurlProgram = QStringLiteral("curl");
constexpr int CurlTimedOut = 28;
// How long past its own time-outs a curl run is given before it is stopped.
constexpr int OverdueGraceMs = 5000;

bool holdsSeparatorOrControl(const QString& name)
{
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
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

    bGettingDIR = true;
    bConnected = false;

    // The window's first updates are made while curl already connects: the
    // listing's output is taken only once they are done.
    const auto announce = [this] {
        host_.setCopyButtonEnabled(false);
        Globals::SetStatusText(QStringLiteral("Connecting to ") + server_
                                   + QStringLiteral(". Please be patient, this takes a few seconds."),
                               false);
    };
    QByteArray listing;
    bool tooLong = false;
    const RunResult result = runListing(listing, tooLong, announce);
    if (tooLong || !result.ok()) {
        if (tooLong) {
            Globals::SetStatusText(QStringLiteral("The Brontel server sent a file list that is too long."), false);
        } else {
            Globals::SetStatusText(QStringLiteral("Unable to connect to Brontel server. Error: ") + errorText(result),
                                   false);
            logTimeoutIfAny(result);
        }
        host_.setCopyButtonEnabled(true);
        folder_.clear();
        return;
    }

    // Standard output holds only the names (the progress bar goes to standard
    // error), so nothing is removed from them: a "#" can be part of a name.
    QStringList lines;
    for (const QByteArray& line : listing.trimmed().split('\n'))
        lines << QString::fromUtf8(line);
    listing.clear();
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
    qsizetype passedOver = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString name = names[i].trimmed();
        if (holdsSeparatorOrControl(name)) {
            ++passedOver;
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

    // One line however many: a hostile listing may hold millions of such names.
    if (passedOver > 0) {
        Globals::SetStatusText(QStringLiteral("Passed over %1 listed %2 holding a path separator or a control character.")
                                   .arg(passedOver)
                                   .arg(passedOver == 1 ? QStringLiteral("name") : QStringLiteral("names")),
                               true);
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
    QList<QByteArray> lines;
    if (bGettingDIR) {
        // Each chunk replaces the buffer and every field of it is a line.
        Globals::m_Data = QString::fromUtf8(output);
        lines = output.split('\n');
        logLines(lines);
        return;
    }

    // Only the new bytes are searched and copied, so a long line costs in
    // proportion to its length however many chunks bring it.
    qsizetype from = 0;
    for (qsizetype lf = output.indexOf('\n'); lf >= 0; lf = output.indexOf('\n', from)) {
        pending_.append(output.constData() + from, lf - from);
        lines << pending_;
        pending_.clear();
        shownUpTo_ = 0;
        from = lf + 1;
    }
    pending_.append(output.constData() + from, output.size() - from);

    // Globals::m_Data mirrors the unfinished line; a UTF-8 sequence cut at the
    // chunk's end waits for its remaining bytes.
    if (shownUpTo_ == 0)
        Globals::m_Data.clear();
    qsizetype whole = pending_.size();
    for (qsizetype back = 1; back <= 3 && back <= pending_.size() - shownUpTo_; ++back) {
        const uchar c = uchar(pending_[pending_.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue;  // a continuation byte: look further back for its lead
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (length > back)
            whole = pending_.size() - back;
        break;
    }
    Globals::m_Data += QString::fromUtf8(pending_.constData() + shownUpTo_, whole - shownUpTo_);
    shownUpTo_ = whole;

    logLines(lines);
}

void CurlDownload::logLines(const QList<QByteArray>& lines)
{
    for (const QByteArray& bytes : lines) {
        const QString line = QString::fromUtf8(bytes).trimmed();
        // The progress bar's lines, and any line it shares, are dropped whole.
        if (line.isEmpty() || line.contains(u'#'))
            continue;
        // Each log call repaints the window; a line only trace mode shows is
        // not worth that while it is hidden.
        if (Globals::m_Verbose)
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
CurlDownload::RunResult CurlDownload::runListing(QByteArray& output, bool& tooLong,
                                                 const std::function<void()>& afterStart)
{
    // Standard output alone holds the names: the progress bar on standard
    // error would otherwise run into the first of them.
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    tooLong = false;
    RunWatch watch;
    watch.takeOutput = [&](QProcess& p) {
        output += p.readAllStandardOutput();
        if (output.size() <= MaxListingBytes)
            return true;
        tooLong = true;
        output.clear();
        return false;
    };
    watch.stillMoving = [] { return false; };
    watch.outputRestartsDeadline = false;  // curl's --max-time bounds the whole run
    watch.afterStart = afterStart;
    const int deadline = int(timeouts_.listingSeconds * 1000) + OverdueGraceMs;
    return runAndWait(process, listingArguments(), deadline, watch);
}

QStringList CurlDownload::listingArguments() const
{
    return {QStringLiteral("-q"), QStringLiteral("-#"), QStringLiteral("-l"), QStringLiteral("--globoff"),
            QStringLiteral("--connect-timeout"), QString::number(timeouts_.connectSeconds),
            QStringLiteral("--max-time"), QString::number(timeouts_.listingSeconds),
            server_ + ServerDirectory};
}

QStringList CurlDownload::fileArguments(const QString& outputPath, const QString& name) const
{
    return {QStringLiteral("-q"), QStringLiteral("-#"), QStringLiteral("-v"), QStringLiteral("--globoff"),
            QStringLiteral("--connect-timeout"), QString::number(timeouts_.connectSeconds),
            QStringLiteral("--speed-limit"), QStringLiteral("1"),
            QStringLiteral("--speed-time"), QString::number(timeouts_.stallSeconds),
            QStringLiteral("-o"), outputPath, fileUrl(name)};
}

bool CurlDownload::fetchFile(const QString& folder, const QString& name)
{
    const QString finalPath = folder + name;
    // A leading "." and the ".part" ending keep an unfinished file out of the naming rule.
    const QString partPath = folder + u'.' + name + QStringLiteral(".part");

    Globals::m_Data.clear();
    pending_.clear();
    shownUpTo_ = 0;

    // The output path is complete, so curl needs no working directory; one that
    // has vanished would keep curl from starting instead of failing the file.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // curl ends a stalled transfer by itself; the deadline only catches a curl
    // that neither writes nor receives for longer than its own time-outs allow.
    qint64 lastSize = 0;
    RunWatch watch;
    watch.takeOutput = [this](QProcess& p) {
        MyShell_DataAvailable(p.readAll());
        return true;
    };
    watch.stillMoving = [&] {
        const qint64 size = QFileInfo(partPath).size();
        const bool grew = size != lastSize;
        lastSize = size;
        return grew;
    };
    watch.outputRestartsDeadline = true;
    const int deadline = int((timeouts_.connectSeconds + timeouts_.stallSeconds) * 1000) + OverdueGraceMs;
    const RunResult result = runAndWait(process, fileArguments(partPath, name), deadline, watch);
    MyShell_Completed();
    Globals::m_Data.clear();
    pending_.clear();
    shownUpTo_ = 0;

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

CurlDownload::RunResult CurlDownload::runAndWait(QProcess& process, const QStringList& arguments, int deadlineMs,
                                                 const RunWatch& watch)
{
    RunResult result;
    QEventLoop loop;
    bool ended = false;
    bool stopped = false;    // by the output handler or the deadline
    bool inOutput = false;

    const auto stop = [&] {
        if (!stopped) {
            stopped = true;
            process.kill();
        }
    };
    // Log lines pump the event loop; output that comes in meanwhile is taken by
    // the loop below, since readyRead is not raised again while a slot runs.
    const auto takeOutput = [&] {
        if (inOutput)
            return;
        inOutput = true;
        while (!stopped && process.bytesAvailable() > 0) {
            if (!watch.takeOutput(process))
                stop();
        }
        inOutput = false;
    };

    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);  // a coarse timer may end a run up to 5 % early
    QObject::connect(&process, &QProcess::readyRead, &loop, [&] {
        takeOutput();
        if (!stopped && watch.outputRestartsDeadline)
            deadline.start(deadlineMs);
    });
    QObject::connect(&process, &QProcess::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            ended = true;
            loop.quit();
        }
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        if (watch.stillMoving()) {
            deadline.start(deadlineMs);
            return;
        }
        result.overdue = true;
        stop();
    });

    process.start(CurlProgram, arguments);
    if (watch.afterStart)
        watch.afterStart();
    if (process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart)
        return result;
    result.started = true;
    deadline.start(deadlineMs);
    // A failure to start may already have been reported inside start().
    if (!ended)
        loop.exec();
    if (!ended) {
        // The application is quitting, which ends every event loop at once: wait
        // for curl without one.
        if (!process.waitForFinished(deadlineMs)) {
            result.overdue = true;
            stop();
            process.waitForFinished(1000);
        }
    }
    if (process.error() == QProcess::FailedToStart) {
        result.started = false;
        return result;
    }
    takeOutput();
    result.crashed = !stopped && process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    return result;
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
    if (result.overdue)
        return QStringLiteral("curl did not end in time");
    if (result.crashed)
        return QStringLiteral("curl crashed");
    return QString::number(result.exitCode);
}

void CurlDownload::logTimeoutIfAny(const RunResult& result)
{
    if (result.overdue || (result.started && !result.crashed && result.exitCode == CurlTimedOut))
        Globals::SetStatusText(QStringLiteral("The Brontel server did not answer."), false);
}
