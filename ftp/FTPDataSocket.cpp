#include "ftp/FTPDataSocket.h"

#include "ftp/FTPDataListener.h"
#include "ftp/FTPLocalPaths.h"
#include "ftp/FTPSessionClass.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace {

bool typeIs(const QString& type, std::initializer_list<const char16_t*> names)
{
    for (const char16_t* n : names)
        if (QStringView(n).size() == type.size() && type.compare(QStringView(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// What an upload keeps queued in Qt's buffers: enough to keep the connection
// busy, little enough that a fast disk and a slow link never hold the file in
// memory (TLS encrypts what it is given at once). Kept small, the buffers are
// reused: a TLS socket queueing a megabyte made fresh buffers for every batch
// of encrypted bytes, and the page faults of filling them cost four times the
// CPU of the whole upload.
constexpr qint64 kUploadInFlight = 64 * 1024;

// What a channel's socket may hold of received bytes not read yet. Unbounded,
// a busy gate or a slow disk let Qt read a fast transfer into fresh buffers as
// large as whatever had come. A TLS socket bounds its encrypted and its
// decrypted bytes alike and makes two blocks of up to the bound afresh for
// every batch it decrypts; from about 100 KB on, the allocator gives such
// blocks back to the system and maps new pages for each batch, whose page
// faults cost several times the CPU of the whole download. Small, they are
// reused.
constexpr qint64 kPlainReadBuffer = 256 * 1024;
constexpr qint64 kTlsReadBuffer = 32 * 1024;
// Every read of every channel lands in one buffer of this size, which takes
// whatever a plain socket can hold in one read. (A TLS socket may go past its
// bound by a record; what one read leaves is read in the next turn.)
constexpr qint64 kReadPiece = kPlainReadBuffer;

} // namespace

FTPDataSocket::FTPDataSocket(FTPSessionClass* session) : QObject(session), Session(session) {}

FTPDataSocket::~FTPDataSocket()
{
    Session = nullptr;
    CloseChannel();
    DropDownloadFile();
}

template <class Sender, class Signal, class Handler>
void FTPDataSocket::OnSignal(quint64 generation, Sender* sender, Signal signal, Handler handler)
{
    Session->Route(sender, signal, this, [this, generation] { return !Stale(generation); }, std::move(handler));
}

template <class Handler>
auto FTPDataSocket::ChannelEvent(quint64 generation, Handler handler)
{
    return Session->Gated(this, [this, generation] { return !Stale(generation); }, std::move(handler));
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
    if (!Session)
        return;
    // The channel's own failure is the session's, even where a caller's call
    // brought it about (a download file that cannot be made): it waits for
    // an owed reply, as the caller's end from outside would not.
    FTPSessionClass::EventScope scope(Session);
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
    // Read in pieces of its own (SendNext): QFile's buffer would only add a copy.
    if (info.isDir() || !file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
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

void FTPDataSocket::Discard(int graceMs)
{
    DropDownloadFile();
    FileData.clear();
    FileList = false;
    // An upload stops sending at once; a channel not connected yet carries nothing.
    if (!socket_ || upload_ || uploading_ || !Session) {
        CloseSocket();
        return;
    }
    if (discarding_)
        return;
    discarding_ = true;
    QTimer::singleShot(graceMs, this, ChannelEvent(generation_, [this] { CloseSocket(); }));
    if (socket_->bytesAvailable() > 0)
        QueueRead();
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
    StopConnecting();
    // A channel dropped before the server closed: nothing more to wait for.
    watch_.Drop();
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
    announced_ = -1;
    received_ = 0;
    if (upload_) {
        upload_->close();
        upload_.reset();
    }
    ready_ = accepted_ = finished_ = uploading_ = uploadDone_ = halfClosed_ = false;
    tls_ = connected_ = encrypting_ = readQueued_ = discarding_ = false;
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
    const quint64 generation = generation_;
    // The channel connects on the watch's descriptor, with one connect(2),
    // and Qt takes it once connected: a reset before then ends the transfer
    // once, where Qt's own connect would try a second connection.
    if (const int error = watch_.Connect(host, port)) {
        ChannelEvent(generation, [this, error] { ConnectFailed(error); })();
        return;
    }
    connecting_ = new QSocketNotifier(watch_.Descriptor(), QSocketNotifier::Write, this);
    connect(connecting_, &QSocketNotifier::activated, this, [this, generation] {
        if (generation == generation_)
            ConnectEnded();
    });
}

void FTPDataSocket::StopConnecting()
{
    if (!connecting_)
        return;
    // Retired, not deleted: this may run inside the notifier's own signal.
    connecting_->setEnabled(false);
    Retire(connecting_);
    connecting_ = nullptr;
}

void FTPDataSocket::ConnectEnded()
{
    StopConnecting();
    const quint64 generation = generation_;
    int error = watch_.ConnectError();
    if (error == 0) {
        // Qt takes a duplicate: the watch keeps its own descriptor past Qt's close.
        const int descriptor = watch_.Duplicate();
        if (descriptor >= 0 && socket_->setSocketDescriptor(descriptor)) {
            ChannelEvent(generation, [this] { Connected(); })();
            return;
        }
        // A descriptor Qt refused is left alone: some of its failures close it.
        error = descriptor < 0 ? errno : EBADF;
    }
    ChannelEvent(generation, [this, error] { ConnectFailed(error); })();
}

void FTPDataSocket::ConnectFailed(int error)
{
    if (discarding_) {
        CloseSocket();
        return;
    }
    switch (error) {
    case ECONNRESET:
        TransferFailed(QStringLiteral("connection reset by the server"));
        break;
    case ECONNREFUSED:
        Failed(QAbstractSocket::ConnectionRefusedError);
        break;
    case EACCES:
    case EPERM:
        Failed(QAbstractSocket::SocketAccessError);
        break;
    default:
        Failed(QAbstractSocket::NetworkError);
        break;
    }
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
    const auto connectedEvent = ChannelEvent(generation, [this] { Connected(); });
    // The accept runs at once, outside the gate: it takes the socket and
    // connects its signals (held, they would reach no one) and the duplicate
    // of its descriptor; what the session does with the channel is an event.
    listener->onAccepted = [this, generation, tls, verifyName, config, connectedEvent](QTcpSocket* socket) {
        if (generation != generation_ || socket_) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        socket->setParent(this);
        if (listener_)
            listener_->close();
        watch_.Take(socket->socketDescriptor());
        Adopt(socket, tls, verifyName, config);
        connectedEvent();
    };
    return chosen;
}

void FTPDataSocket::Adopt(QTcpSocket* socket, bool tls, const QString& verifyName, const QSslConfiguration& config)
{
    socket_ = socket;
    tls_ = tls;
    socket->setReadBufferSize(tls ? kTlsReadBuffer : kPlainReadBuffer);
    const quint64 generation = generation_;
    // A protected channel's socket is always made as a QSslSocket.
    if (auto* ssl = tls ? static_cast<QSslSocket*>(socket) : nullptr) {
        ssl->setSslConfiguration(config);
        ssl->setPeerVerifyName(verifyName);
        OnSignal(generation, ssl, &QSslSocket::encrypted, [this] { Ready(); });
        OnSignal(generation, ssl, &QSslSocket::sslErrors, [this](const QList<QSslError>& errors) {
            QStringList reasons;
            for (const QSslError& e : errors)
                reasons << e.errorString();
            SslFailed(reasons.join(QStringLiteral("; ")));
        });
        OnSignal(generation, ssl, &QSslSocket::encryptedBytesWritten, [this](qint64) { EncryptedWritten(); });
    }
    connect(socket, &QIODevice::readyRead, this, [this, generation] {
        if (generation == generation_)
            QueueRead();
    });
    OnSignal(generation, socket, &QIODevice::bytesWritten, [this](qint64) { Written(); });
    // How the channel ended is read from the kernel at the close itself (see
    // FTPChannelWatch); what that means is an event.
    connect(socket, &QAbstractSocket::disconnected, this, [this, generation] {
        if (generation == generation_)
            watch_.NoteClose();
    });
    OnSignal(generation, socket, &QAbstractSocket::disconnected, [this] { PeerClosed(); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, generation](QAbstractSocket::SocketError e) {
        if (generation == generation_ && e == QAbstractSocket::RemoteHostClosedError)
            watch_.NoteClose();
    });
    OnSignal(generation, socket, &QAbstractSocket::errorOccurred, [this](QAbstractSocket::SocketError e) {
        // After the whole upload has gone out, how the server closes (with
        // or without TLS's close notice) is no failure: its reply decides.
        if (e == QAbstractSocket::RemoteHostClosedError || halfClosed_)
            PeerClosed();
        else
            Failed(int(e));
    });
}

void FTPDataSocket::QueueRead()
{
    // One read of a channel waits at a time, queued or held, and it always
    // runs after the signal has returned: a TLS socket signals for every 4 KB
    // it decrypts, and the read then takes the whole batch.
    if (std::exchange(readQueued_, true) || !Session)
        return;
    const quint64 generation = generation_;
    Session->DeferEvent(this, [this, generation] {
        if (!Stale(generation))
            Readable();
    });
}

void FTPDataSocket::Connected()
{
    connected_ = true;
    if (discarding_)
        return;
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
    if (discarding_ || !Session)
        return;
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
    readQueued_ = false;
    if (!socket_)
        return;
    const Kind kind = discarding_ ? Kind::Other : KindOfTransfer();
    if (!discarding_ && (kind == Kind::Upload || kind == Kind::Other)) {
        // Nothing is expected here: the bytes stay unread, within the socket's bound.
        if (Session)
            Session->ResetConnectionTimer();
        return;
    }
    if (readBuffer_.isEmpty())
        readBuffer_.resize(kReadPiece);
    const quint64 generation = generation_;
    // One read a turn: a buffered socket's read takes only what its bounded
    // buffer holds, never more from the kernel. Emptying that buffer lets a
    // full socket take more from the kernel at its next notification.
    const qint64 n = socket_->read(readBuffer_.data(), readBuffer_.size());
    if (n > 0 && !discarding_)
        Consume(readBuffer_.constData(), n, kind);
    if (Stale(generation) || !socket_)
        return;
    // Qt does not signal again for bytes already waiting.
    if (socket_->bytesAvailable() > 0)
        QueueRead();
    // The abort's grace is bounded by its own timer, not by the data.
    if (!discarding_)
        Session->ResetConnectionTimer();
}

void FTPDataSocket::Consume(const char* data, qint64 size, Kind kind)
{
    received_ += size;
    switch (kind) {
    case Kind::Download:
        if (download_) {
            if (download_->write(data, size) != size) {
                End(QStringLiteral("Error writing local file: ") + FileName);
                return;
            }
            UpdateTransferStatus(download_->pos());
        }
        break;
    case Kind::Listing:
    case Kind::TreeListing:
        if (FileData.size() + size > FTPSessionClass::MaxListing) {
            End(QStringLiteral("Error: Directory listing too large."));
            return;
        }
        FileData.append(data, size);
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
    if (discarding_) {
        // The server ended the channel of an aborted transfer: this side closes too.
        CloseSocket();
        return;
    }
    const quint64 generation = generation_;
    const Kind kind = KindOfTransfer();
    if (kind == Kind::Upload && !uploadDone_) {
        Failed(QAbstractSocket::RemoteHostClosedError);
        return;
    }
    const bool receiving = kind == Kind::Download || kind == Kind::Listing || kind == Kind::TreeListing;
    // Bytes still waiting belong to the transfer.
    while (receiving && socket_ && socket_->bytesAvailable() > 0 && !Stale(generation))
        Readable();
    if (Stale(generation))
        return;
    if (receiving) {
        watch_.NoteClose();
        // Only the server's end of data ends a transfer: a reset is a
        // broken one, and a channel that never connected carried nothing.
        if (!connected_ || watch_.ClosedByReset()) {
            TransferFailed(QStringLiteral("connection reset by the server"));
            return;
        }
        // Nor did a protected channel closed before its handshake had
        // finished. After it, a close without TLS's close notice still ends
        // the data: servers omit the notice, and their final reply, which
        // comes over the protected control connection, confirms the end.
        if (tls_ && !ready_) {
            TransferFailed(QStringLiteral("the data connection closed before its TLS handshake"));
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
    if (kind == Kind::Upload && Session)
        watch_.Linger(int(qBound(qint64(1), Session->Timeout, qint64(60000))), this);
    else
        watch_.Drop();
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
    sendTaken_ = sendFilled_ = 0;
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
    // the connection. It is read a queue's worth at a time, in whole chunks
    // (QFile's own buffer took four read(2) calls for every 64 KB sent).
    const qint64 pieceSize = chunkSize * qMax<qint64>(1, kUploadInFlight / chunkSize);
    while (Queued() < kUploadInFlight) {
        if (sendTaken_ == sendFilled_) {
            if (sendPiece_.size() != pieceSize)
                sendPiece_.resize(pieceSize);
            const qint64 n = upload_->read(sendPiece_.data(), pieceSize);
            if (n < 0) {
                End(QStringLiteral("Cannot open file: ") + FileName);
                return;
            }
            sendTaken_ = 0;
            sendFilled_ = n;
            if (n == 0) {
                UpdateTransferStatus(BytesSent);
                upload_->close();
                upload_.reset();
                uploadDone_ = true;
                HalfClose();
                return;
            }
        }
        const qint64 size = qMin(chunkSize, sendFilled_ - sendTaken_);
        socket_->write(sendPiece_.constData() + sendTaken_, size);
        sendTaken_ += size;
        BytesSent += size;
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
    // the close notice is out; the channel's watch keeps the connection
    // until the server has closed its side (FTPChannelWatch::Linger).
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
