#include "ftp/FTPDataSocket.h"

#include "ftp/FTPDataListener.h"
#include "ftp/FTPLocalPaths.h"
#include "ftp/FTPSessionClass.h"

#include <QDir>
#include <QFileInfo>
#include <QSslSocket>
#include <cstdio>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

bool typeIs(const QString& type, std::initializer_list<const char16_t*> names)
{
    for (const char16_t* n : names)
        if (QStringView(n).size() == type.size() && type.compare(QStringView(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The end of an upload's connection after Qt has let go of it: the write
// side is shut, and whatever the server still sends (a TLS 1.3 server's
// session tickets, its own close notice) is read away until it closes, so
// that the close never turns into a reset that could cost the server the end
// of the file it is still reading.
class LingeringClose final : public QObject {
public:
    LingeringClose(int fd, int timeoutMs, QObject* parent) : QObject(parent), fd_(fd)
    {
        ::shutdown(fd_, SHUT_WR);
        notifier_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
        QTimer::singleShot(timeoutMs, this, [this] { Finish(); });
        Drain();
    }
    ~LingeringClose() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    void Finish()
    {
        if (fd_ < 0)
            return;
        notifier_->setEnabled(false);
        ::close(fd_);
        fd_ = -1;
        deleteLater();
    }

private:
    void Drain()
    {
        char discard[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, discard, sizeof discard, MSG_DONTWAIT);
            if (n > 0)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return;
            Finish();  // the server's close, or the connection is gone
            return;
        }
    }

    int fd_;
    QSocketNotifier* notifier_ = nullptr;
};

// An upload to a server that never closes holds its lingering close until the
// time-out: a session keeps this many at most, the oldest ended first.
constexpr int kMaxLingering = 4;

// What an upload keeps queued in Qt's buffers: enough to keep the connection
// busy, little enough that a fast disk and a slow link never hold the file in
// memory (TLS encrypts what it is given at once). Kept small, the buffers are
// reused: a TLS socket queueing a megabyte made fresh ones for every batch of
// encrypted bytes, and the page faults of filling them cost four times the
// CPU of the whole upload.
constexpr qint64 kUploadInFlight = 64 * 1024;

} // namespace

FTPDataSocket::FTPDataSocket(FTPSessionClass* session) : QObject(session), Session(session) {}

FTPDataSocket::~FTPDataSocket()
{
    Session = nullptr;
    CloseChannel();
    DropDownloadFile();
}

FTPDataSocket::Kind FTPDataSocket::KindOfTransfer() const
{
    if (!Session)
        return Kind::Other;
    const QString type = Session->GetFTPSessionType();
    if (typeIs(type, {u"GetDir", u"GetDirImmediate"}))
        return FileList ? Kind::TreeListing : Kind::Download;
    if (typeIs(type, {u"GetFile", u"GetSingleFile", u"RestartGetSingleFile"}))
        return Kind::Download;
    if (typeIs(type, {u"GetDirList", u"GetDirListImmediate"}))
        return Kind::Listing;
    if (typeIs(type, {u"DeleteDir", u"DeleteDirImmediate"}))
        return Kind::TreeListing;
    if (typeIs(type, {u"PutFile", u"PutSingleFile", u"RestartPutSingleFile", u"PutDir", u"PutDirImmediate"}))
        return Kind::Upload;
    return Kind::Other;
}

void FTPDataSocket::End(const QString& message)
{
    if (Session)
        Session->EndFTPSession(message);
}

void FTPDataSocket::UpdateTransferStatus(qint64 count)
{
    ByteCount = count;
    if (Session && Session->FTPStatusInstance)
        Session->FTPStatusInstance->Progress_FTP(ByteCount);
}

void FTPDataSocket::DropDownloadFile()
{
    if (!download_)
        return;
    if (appending_) {
        // A failed restart leaves the partial file as it was before.
        download_->resize(appendBase_);
        download_->close();
    } else {
        download_->close();
        download_->remove();
    }
    download_.reset();
    target_.clear();
    appending_ = false;
}

void FTPDataSocket::PutFileName(const QString& name)
{
    FileName = name;
    if (!Session)
        return;
    const QString type = Session->GetFTPSessionType();
    const bool fresh = typeIs(type, {u"GetFile", u"GetSingleFile", u"GetDir", u"GetDirImmediate"});
    const bool restart = typeIs(type, {u"RestartGetSingleFile"});
    if (!fresh && !restart)
        return;

    DropDownloadFile();
    const QString folder = Session->GetLocalDirectoryPathName();
    if (folder.isEmpty() || !FTPLocalPaths::IsPlainName(name)) {
        End(QStringLiteral("Error writing local file: ") + name);
        return;
    }
    const QString target = FTPLocalPaths::JoinPath(folder, name);
    if (restart) {
        // Appends to the partial file itself; a link is never followed.
        if (QFileInfo(target).isSymLink()) {
            End(QStringLiteral("Error writing local file: ") + name);
            return;
        }
        auto file = std::make_unique<QFile>(target);
        if (!QFileInfo(target).isFile() || !file->open(QIODevice::ReadWrite)) {
            End(QStringLiteral("Error writing local file: ") + name);
            return;
        }
        appendBase_ = file->size();
        file->seek(appendBase_);
        Session->RestartByteCount = appendBase_;
        appending_ = true;
        download_ = std::move(file);
        target_ = target;
        return;
    }
    CreateDownloadFile(target);
}

void FTPDataSocket::CreateDownloadFile(const QString& target)
{
    // A folder that is gone or is no folder fails the open below.
    const QFileInfo info(target);
    const QString temp = FTPLocalPaths::JoinPath(info.path(), QStringLiteral(".") + info.fileName() + QStringLiteral(".part"));
    auto file = std::make_unique<QFile>(temp);
    bool opened = file->open(QIODevice::WriteOnly | QIODevice::NewOnly);
    if (!opened) {
        // A stale one, or a link in its place: the link itself goes.
        QFile::remove(temp);
        opened = file->open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    if (!opened) {
        End(QStringLiteral("Error writing local file: ") + FileName);
        return;
    }
    appending_ = false;
    download_ = std::move(file);
    target_ = target;
}

void FTPDataSocket::SetFileFolderItem(const QFileInfo& file)
{
    FileFolderItem = file;
    FileName = file.fileName();
    if (!Session || !typeIs(Session->GetFTPSessionType(), {u"GetFile", u"GetSingleFile", u"GetDir", u"GetDirImmediate"}))
        return;
    DropDownloadFile();
    if (FileName.isEmpty() || file.isDir()) {
        End(QStringLiteral("Error writing local file: ") + FileName);
        return;
    }
    CreateDownloadFile(file.absoluteFilePath());
}

bool FTPDataSocket::OpenUpload(const QString& name)
{
    PutFileName(name);
    upload_.reset();
    if (!Session)
        return false;
    QString path;
    if (typeIs(Session->GetFTPSessionType(), {u"PutDir", u"PutDirImmediate"})) {
        const qint64 i = Session->CurrentFileIndex;
        path = (i >= 0 && i < Session->Paths.size()) ? Session->Paths.at(i) : QString();
    } else {
        const QString folder = Session->GetLocalDirectoryPathName();
        path = folder.isEmpty() ? QString() : FTPLocalPaths::JoinPath(folder, name);
    }
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        End(QStringLiteral("Cannot Find File: ") + FileName);
        return false;
    }
    auto file = std::make_unique<QFile>(path);
    if (info.isDir() || !file->open(QIODevice::ReadOnly)) {
        End(QStringLiteral("Cannot open file: ") + FileName);
        return false;
    }
    upload_ = std::move(file);
    BytesSent = 0;
    return true;
}

bool FTPDataSocket::SetRestartPosition()
{
    if (!Session)
        return false;
    if (!upload_) {
        End(QStringLiteral("Cannot open file: ") + FileName);
        return false;
    }
    const qint64 position = qMax<qint64>(0, Session->RestartByteCount);
    if (position > upload_->size()) {
        End(QStringLiteral("Error: The server's copy of %1 is larger than the local file.").arg(FileName));
        return false;
    }
    if (!upload_->seek(position)) {
        End(QStringLiteral("Cannot open file: ") + FileName);
        return false;
    }
    return true;
}

bool FTPDataSocket::HasChannel() const
{
    return socket_ || listener_;
}

bool FTPDataSocket::ChannelFinished() const
{
    return finished_;
}

void FTPDataSocket::CloseChannel()
{
    CloseSocket();
    DropDownloadFile();  // anything not committed goes; a committed file stays
}

void FTPDataSocket::LingerUntilServerCloses()
{
    if (watchFd_ < 0)
        return;
    const int timeout = Session ? int(qBound(qint64(1), Session->Timeout, qint64(60000))) : 10000;
    lingering_.removeAll(nullptr);
    while (lingering_.size() >= kMaxLingering) {
        if (auto* oldest = static_cast<LingeringClose*>(lingering_.takeFirst().data()))
            oldest->Finish();
    }
    lingering_.append(new LingeringClose(watchFd_, timeout, this));
    watchFd_ = -1;
}

void FTPDataSocket::DropWatch()
{
    if (watchFd_ >= 0)
        ::close(watchFd_);
    watchFd_ = -1;
}

void FTPDataSocket::Retire(QObject* object, bool reusable)
{
    if (!Session) {
        // The session has let go of this connection, which goes itself soon.
        object->deleteLater();
        return;
    }
    // Left to deleteLater, closed sockets would pile up in the event queue
    // while the log's pumps run nested inside a tree transfer, and each pump
    // would walk them all; deleted from a held event, none of their signals
    // can be on the stack.
    if (reusable && !reusable_)
        reusable_ = static_cast<QTcpSocket*>(object);
    else
        retired_.append(object);
    if (!reapPending_) {
        reapPending_ = true;
        Session->DeferEvent(this, [this] { Reap(); });
    }
}

void FTPDataSocket::Reap()
{
    reapPending_ = false;
    const QList<QPointer<QObject>> retired = std::exchange(retired_, {});
    for (const QPointer<QObject>& object : retired)
        delete object.data();
    // A tree transfer opens a channel a file: a closed plain socket serves the
    // next one, but only from here, where none of its signals is on the
    // stack. Re-opened inside its own signal, Qt went on with the old close
    // on the new channel.
    if (QTcpSocket* socket = std::exchange(reusable_, nullptr)) {
        if (spare_)
            delete socket;
        else
            spare_ = socket;
    }
}

void FTPDataSocket::CloseSocket()
{
    ++generation_;
    // A channel dropped before the server closed: nothing more to wait for.
    DropWatch();
    if (listener_) {
        listener_->onAccepted = nullptr;
        listener_->close();
        Retire(listener_);
        listener_ = nullptr;
    }
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        Retire(socket_, madeHere_ && !tls_);
        socket_ = nullptr;
    }
    madeHere_ = false;
    closeNoted_ = closedByReset_ = false;
    announced_ = -1;
    received_ = 0;
    if (upload_) {
        upload_->close();
        upload_.reset();
    }
    ready_ = accepted_ = finished_ = uploading_ = uploadDone_ = halfClosed_ = false;
    tls_ = connected_ = encrypting_ = false;
}

QSslSocket* FTPDataSocket::tlsSocket() const
{
    return tls_ ? static_cast<QSslSocket*>(socket_.data()) : nullptr;
}

bool FTPDataSocket::Stale(quint64 generation) const
{
    return generation != generation_ || !Session || !Session->IsOperationRunning();
}

void FTPDataSocket::ConnectTo(const QHostAddress& host, quint16 port, bool tls, const QString& verifyName,
                              const QSslConfiguration& config)
{
    CloseSocket();
    BytesSent = 0;
    FileData.clear();
    // A plain channel is a plain socket: a TLS socket costs more to set up
    // and tear down, and a tree transfer opens one channel per file.
    QTcpSocket* socket = nullptr;
    if (!tls && spare_)
        socket = std::exchange(spare_, nullptr);
    else
        socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
    madeHere_ = true;
    Adopt(socket, tls, verifyName, config);
    socket->connectToHost(host, port);
}

template <class Handler>
void FTPDataSocket::OnEvent(quint64 generation, Handler handler)
{
    if (Stale(generation))
        return;
    Session->RunEvent(this, [this, generation, handler] {
        if (!Stale(generation))
            handler();
    });
}

quint16 FTPDataSocket::Listen(const QHostAddress& localAddress, qint64 first, qint64 preferred, qint64 last,
                              const QHostAddress& expectedPeer, bool tls, const QString& verifyName,
                              const QSslConfiguration& config)
{
    CloseSocket();
    BytesSent = 0;
    FileData.clear();
    if (first > last)
        std::swap(first, last);
    if (preferred < first || preferred > last)
        preferred = first;
    auto* listener = new FTPDataListener(expectedPeer, tls, this);
    quint16 chosen = 0;
    const qint64 count = last - first + 1;
    for (qint64 i = 0; i < count && chosen == 0; ++i) {
        const qint64 port = first + (preferred - first + i) % count;
        if (port < 1 || port > 65535)
            continue;
        if (listener->listen(localAddress, quint16(port)))
            chosen = quint16(port);
    }
    if (chosen == 0) {
        listener->deleteLater();
        return 0;
    }
    listener_ = listener;
    const quint64 generation = generation_;
    listener->onAccepted = [this, generation, tls, verifyName, config](QTcpSocket* socket) {
        if (generation != generation_ || socket_) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        socket->setParent(this);
        if (listener_)
            listener_->close();
        Adopt(socket, tls, verifyName, config);
        OnEvent(generation, [this] { Connected(); });
    };
    return chosen;
}

void FTPDataSocket::Adopt(QTcpSocket* socket, bool tls, const QString& verifyName, const QSslConfiguration& config)
{
    socket_ = socket;
    const quint64 generation = generation_;
    // A protected channel's socket is always made as a QSslSocket.
    auto* ssl = tls ? static_cast<QSslSocket*>(socket) : nullptr;
    if (ssl) {
        ssl->setSslConfiguration(config);
        ssl->setPeerVerifyName(verifyName);
        connect(ssl, &QSslSocket::encrypted, this, [this, generation] { OnEvent(generation, [this] { Ready(); }); });
        connect(ssl, &QSslSocket::sslErrors, this, [this, generation](const QList<QSslError>& errors) {
            QStringList reasons;
            for (const QSslError& e : errors)
                reasons << e.errorString();
            OnEvent(generation, [this, reason = reasons.join(QStringLiteral("; "))] { SslFailed(reason); });
        });
        connect(ssl, &QSslSocket::encryptedBytesWritten, this,
                [this, generation] { OnEvent(generation, [this] { EncryptedWritten(); }); });
    }
    tls_ = tls;
    connect(socket, &QAbstractSocket::connected, this, [this, generation] { OnEvent(generation, [this] { Connected(); }); });
    connect(socket, &QIODevice::readyRead, this, [this, generation] { OnEvent(generation, [this] { Readable(); }); });
    connect(socket, &QIODevice::bytesWritten, this, [this, generation] { OnEvent(generation, [this] { Written(); }); });
    connect(socket, &QAbstractSocket::disconnected, this, [this, generation] {
        NoteClose(generation);
        OnEvent(generation, [this] { PeerClosed(); });
    });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, generation](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError)
            NoteClose(generation);
        OnEvent(generation, [this, e] {
            // After the whole upload has gone out, how the server closes (with
            // or without TLS's close notice) is no failure: its reply decides.
            if (e == QAbstractSocket::RemoteHostClosedError || halfClosed_)
                PeerClosed();
            else
                Failed(int(e));
        });
    });
}

void FTPDataSocket::NoteClose(quint64 generation)
{
    if (generation != generation_ || closeNoted_ || watchFd_ < 0)
        return;
    closeNoted_ = true;
    tcp_info info {};
    socklen_t size = sizeof info;
    // Qt reports a reset as it reports the server's close; the kernel tells
    // them apart, through the duplicate that keeps the connection readable.
    closedByReset_ = ::getsockopt(watchFd_, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE;
}

void FTPDataSocket::Connected()
{
    connected_ = true;
    // Kept until the channel's end has been judged, and for an upload until
    // the server has closed its side (see LingerUntilServerCloses).
    if (const qintptr fd = socket_ ? socket_->socketDescriptor() : -1; fd >= 0 && watchFd_ < 0)
        watchFd_ = ::fcntl(int(fd), F_DUPFD_CLOEXEC, 0);
    if (!tls_)
        Ready();
    else if (accepted_)
        StartTls();
}

void FTPDataSocket::StartTls()
{
    // The handshake waits for the server's 150: a server may drop a data
    // connection that speaks before the transfer command has been taken.
    if (auto* ssl = tlsSocket(); ssl && !encrypting_) {
        encrypting_ = true;
        ssl->startClientEncryption();
    }
}

void FTPDataSocket::Ready()
{
    ready_ = true;
    if (Session)
        Session->ResetConnectionTimer();
    if (KindOfTransfer() == Kind::Upload && accepted_)
        StartUpload();
}

void FTPDataSocket::TransferAccepted(qint64 announcedSize)
{
    accepted_ = true;
    announced_ = announcedSize;
    if (tls_ && connected_)
        StartTls();
    if (ready_ && KindOfTransfer() == Kind::Upload && !uploading_)
        StartUpload();
}

void FTPDataSocket::Readable()
{
    const Kind kind = KindOfTransfer();
    if (kind == Kind::Upload || kind == Kind::Other) {
        // Nothing is expected here: the bytes stay unread.
        if (Session)
            Session->ResetConnectionTimer();
        return;
    }
    const quint64 generation = generation_;
    // Qt does not signal again for bytes already waiting: read until empty.
    while (!Stale(generation) && socket_ && socket_->bytesAvailable() > 0) {
        const QByteArray chunk = socket_->readAll();
        Consume(chunk);
    }
    if (!Stale(generation) && Session)
        Session->ResetConnectionTimer();
}

void FTPDataSocket::Consume(const QByteArray& chunk)
{
    received_ += chunk.size();
    switch (KindOfTransfer()) {
    case Kind::Download:
        FileData = chunk;
        if (download_) {
            if (download_->write(chunk) != chunk.size()) {
                End(QStringLiteral("Error writing local file: ") + FileName);
                return;
            }
            UpdateTransferStatus(download_->pos());
        }
        break;
    case Kind::Listing:
    case Kind::TreeListing:
        if (FileData.size() + chunk.size() > FTPSessionClass::MaxListing) {
            End(QStringLiteral("Error: Directory listing too large."));
            return;
        }
        FileData += chunk;
        UpdateTransferStatus(FileData.size());
        break;
    default:
        break;
    }
}

void FTPDataSocket::PeerClosed()
{
    if (finished_)
        return;
    const quint64 generation = generation_;
    const Kind kind = KindOfTransfer();
    if (kind == Kind::Upload && !uploadDone_) {
        Failed(QAbstractSocket::RemoteHostClosedError);
        return;
    }
    // Bytes still waiting belong to the transfer.
    while (socket_ && socket_->bytesAvailable() > 0 && !Stale(generation))
        Consume(socket_->readAll());
    if (Stale(generation))
        return;
    if (kind == Kind::Download || kind == Kind::Listing || kind == Kind::TreeListing) {
        NoteClose(generation);
        // Only the server's end of data ends a transfer: a reset is a
        // broken one, and a channel that never connected carried nothing.
        if (!connected_ || closedByReset_) {
            TransferFailed(QStringLiteral("connection reset by the server"));
            return;
        }
    }
    // The server ended the channel (with TLS, by its close notice while the
    // connection stays up): servers wait for the client's close before they
    // send their final reply, so this side closes at once.
    if (socket_ && socket_->state() != QAbstractSocket::UnconnectedState) {
        socket_->disconnect(this);
        socket_->abort();
    }
    if (kind == Kind::Upload)
        LingerUntilServerCloses();
    else
        DropWatch();
    if (kind == Kind::Download && download_ && !appending_) {
        if (!download_->flush()) {
            End(QStringLiteral("Error writing local file: ") + FileName);
            return;
        }
    }
    if (kind == Kind::Listing && Session) {
        Session->DirectoryFileList = Session->DecodeServerText(FileData);
    } else if (kind == Kind::TreeListing && Session) {
        FileList = false;
        ParseDirectoryList(Session->DecodeServerText(FileData));
        if (Stale(generation))
            return;
    }
    FileData.clear();
    finished_ = true;
    // Handed on once this socket's signal has returned: the next step may open
    // the next channel at once.
    if (Session)
        Session->DeferEvent(this, [this, generation] {
            if (!Stale(generation))
                Session->DataChannelFinished();
        });
}

void FTPDataSocket::TransferFailed(const QString& reason)
{
    switch (KindOfTransfer()) {
    case Kind::Upload:
        End(QStringLiteral("Error while sending the file: ") + reason);
        break;
    case Kind::Download:
        End(QStringLiteral("Error while receiving the file: ") + reason);
        break;
    case Kind::Listing:
    case Kind::TreeListing:
        FileList = false;
        End(QStringLiteral("Error while receiving the directory list: ") + reason);
        break;
    default:
        break;
    }
}

bool FTPDataSocket::CommitTransfer()
{
    if (!download_)
        return true;
    if (announced_ >= 0 && !appending_ && received_ < announced_) {
        // The old file stays as it was.
        const QString message = QStringLiteral("Error while receiving the file: %1 of %2 bytes arrived.")
                                    .arg(received_)
                                    .arg(announced_);
        DropDownloadFile();
        End(message);
        return false;
    }
    bool ok = download_->flush();
    const QString temp = download_->fileName();
    download_->close();
    ok = ok && download_->error() == QFileDevice::NoError;
    if (ok && !appending_) {
        // rename(2) replaces the target (a link in its place included) in one step.
        ok = std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target_).constData()) == 0;
        if (!ok)
            QFile::remove(temp);
    }
    download_.reset();
    target_.clear();
    appending_ = false;
    if (!ok)
        End(QStringLiteral("Error writing local file: ") + FileName);
    return ok;
}

void FTPDataSocket::Failed(int qtError)
{
    TransferFailed(QString::number(FTPSessionClass::SocketErrorCode(qtError)));
}

void FTPDataSocket::SslFailed(const QString& reason)
{
    End(QStringLiteral("Error: The server's certificate could not be verified. ") + reason);
}

void FTPDataSocket::StartUpload()
{
    if (!Session || uploading_)
        return;
    uploading_ = true;
    if (!upload_) {
        // The file is opened before STOR; a channel without it sends nothing.
        End(QStringLiteral("Cannot open file: ") + FileName);
        return;
    }
    BytesSent = 0;
    SendNext();
}

qint64 FTPDataSocket::Queued() const
{
    if (!socket_)
        return 0;
    const auto* ssl = tlsSocket();
    return socket_->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
}

void FTPDataSocket::SendNext()
{
    if (!upload_ || !socket_ || !Session)
        return;
    const qint64 chunkSize = qMax<qint64>(1, Session->SendBufferSize);
    // Topped up as the queue drains, so the file is never read far ahead of
    // the connection.
    while (Queued() < kUploadInFlight) {
        if (upload_->atEnd()) {
            UpdateTransferStatus(BytesSent);
            upload_->close();
            upload_.reset();
            uploadDone_ = true;
            HalfClose();
            return;
        }
        const QByteArray chunk = upload_->read(chunkSize);
        if (chunk.isEmpty() && upload_->error() != QFileDevice::NoError) {
            End(QStringLiteral("Cannot open file: ") + FileName);
            return;
        }
        BytesSent += chunk.size();
        socket_->write(chunk);
    }
    UpdateTransferStatus(BytesSent);
}

void FTPDataSocket::HalfClose()
{
    if (!socket_ || halfClosed_ || Queued() > 0)
        return;  // again once the rest has gone out
    // The end of the file is the end of the connection. It is closed only
    // once every byte has left Qt's buffers, so that TLS's close notice
    // cannot overtake the file's last records. Qt closes its descriptor once
    // the close notice is out; the duplicate made when the channel connected
    // keeps the connection until the server has closed its side (see
    // LingerUntilServerCloses).
    halfClosed_ = true;
    socket_->disconnectFromHost();
}

void FTPDataSocket::Written()
{
    // A TLS channel's bytes have only been encrypted here; they count once
    // they are written (EncryptedWritten).
    if (!tls_ && Session)
        Session->ResetConnectionTimer();
    if (uploadDone_)
        HalfClose();
    else if (uploading_)
        SendNext();
}

void FTPDataSocket::EncryptedWritten()
{
    // The handshake's own records count as progress too; the file goes only
    // once the upload has started.
    if (Session)
        Session->ResetConnectionTimer();
    if (uploadDone_)
        HalfClose();
    else if (uploading_)
        SendNext();
}
