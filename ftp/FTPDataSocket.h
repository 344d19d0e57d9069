#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "ftp/FTPChannelWatch.h"

class FTPDataListener;
class FTPSessionClass;
class QSocketNotifier;
class QSslSocket;
class QTcpSocket;

// The session's data connection. The object lives as long as the session's
// connection to the server; each transfer runs on a channel of its own (a
// passive connection it opens, or the one connection its active-mode listener
// accepts). What flows over a channel depends on the session's running type:
// a file download goes to a temporary file beside its target and replaces the
// target only when the transfer is complete; a listing is collected whole; an
// upload starts sending once the server has accepted it.
class FTPDataSocket : public QObject {
    Q_OBJECT
public:
    explicit FTPDataSocket(FTPSessionClass* session);
    ~FTPDataSocket() override;

    // The listing received so far. Emptied once the channel's close has been handled.
    QByteArray FileData;
    FTPSessionClass* Session = nullptr;  // not owned; cleared when the session drops this

    // Names the file of the next transfer. For a download this prepares the
    // local temporary file ("." + name + ".part" in the local folder); for a
    // restarted download it opens the existing file to append to.
    void PutFileName(const QString& name);
    QString GetFileName() const { return FileName; }
    // The next listing of a tree download is a listing, not a file.
    void SetFileList() { FileList = true; }
    bool GetFileList() const { return FileList; }
    // Opens the local file of the next upload before the server is asked to
    // store it, so that a missing or unreadable file never empties the
    // server's copy: false after ending the operation with "Cannot Find File: "
    // or "Cannot open file: ".
    bool OpenUpload(const QString& name);
    // A restarted upload goes on from the session's RestartByteCount: false
    // after ending the operation when the local file is shorter than that.
    bool SetRestartPosition();
    // A download into the given file, wherever it lies (the local folder is
    // not used): its temporary file is made beside it.
    void SetFileFolderItem(const QFileInfo& file);
    QFileInfo GetFileFolderItem() const { return FileFolderItem; }

    // ---- Channel control (the session's data-port routines)
    void ConnectTo(const QHostAddress& host, quint16 port, bool tls, const QString& verifyName,
                   const QSslConfiguration& config);
    // Listens on localAddress at the first free port of the range, trying
    // preferred first and wrapping; accepts one connection from expectedPeer.
    // Returns the port, or 0 when none could be taken.
    quint16 Listen(const QHostAddress& localAddress, qint64 first, qint64 preferred, qint64 last,
                   const QHostAddress& expectedPeer, bool tls, const QString& verifyName,
                   const QSslConfiguration& config);
    // The server accepted the transfer (150 or 125): an upload may send. A
    // download of announcedSize bytes (-1: not announced) that brings fewer
    // is not put in place.
    void TransferAccepted(qint64 announcedSize = -1);
    // The channel has closed cleanly and everything has been handed on.
    bool ChannelFinished() const;
    bool HasChannel() const;
    // Puts a finished download in place (the temporary file replaces the
    // target). False after ending the operation: the file could not be put
    // in place, or fewer bytes came than the server announced.
    bool CommitTransfer();
    // Drops the channel and anything not committed (the temporary file is
    // removed; a restarted download is cut back to its earlier length).
    void CloseChannel();
    // An abort: what the channel still brings goes nowhere. Anything not
    // committed goes at once; an upload's channel closes at once, and so does
    // an active-mode one the server has not connected yet. Any other channel
    // (a download's or a listing's), a passive one still connecting included,
    // is kept: read and its bytes thrown away until the server ends it (this
    // side then closes too) or graceMs have passed, so that a server that
    // takes the abort while it sends can end the channel itself: one that ends
    // the whole session when a write meets a closed channel never meets one.
    void Discard(int graceMs);
    qint64 GetByteCount() const { return ByteCount; }
    qint64 GetBytesSent() const { return BytesSent; }

protected:
    void UpdateTransferStatus(qint64 count);
    // Hands a tree listing to the directory model.
    void ParseDirectoryList(const QString& listing);

private:
    // An abort drops the channel before it sends ABOR: it has no kind of its own.
    enum class Kind { Other, Download, Listing, TreeListing, Upload };
    Kind KindOfTransfer() const;
    void Adopt(QTcpSocket* socket, bool tls, const QString& verifyName, const QSslConfiguration& config);
    // Connects a signal of the channel of that generation through the
    // session's event gate; its handler does nothing once the channel has gone.
    template <class Sender, class Signal, class Handler>
    void OnSignal(quint64 generation, Sender* sender, Signal signal, Handler handler);
    // handler as an event of the session for the channel of that generation
    // (see FTPSessionClass::Gated): called, it runs or is held.
    template <class Handler>
    auto ChannelEvent(quint64 generation, Handler handler);
    // A passive channel's connect has ended (its descriptor is writable): Qt
    // takes the connected descriptor. Runs at the notifier's signal, outside
    // the gate, as the active-mode accept does.
    void ConnectEnded();
    // The connect failed with that errno.
    void ConnectFailed(int error);
    // A pending connect's notifier goes (the watch's descriptor stays).
    void StopConnecting();
    // A read of the channel from the event loop, unless one is pending or held.
    void QueueRead();
    void Connected();
    void StartTls();
    void Ready();
    // Reads what the socket holds (it is bounded) into the one read buffer;
    // what a read leaves is read in a turn of its own.
    void Readable();
    void Consume(const char* data, qint64 size, Kind kind);
    void PeerClosed();
    // Ends the running transfer with its kind's error message and reason.
    void TransferFailed(const QString& reason);
    void Failed(int qtError);
    void SslFailed(const QString& reason);
    void StartUpload();
    // Opens a new temporary file beside target for a download into it.
    void CreateDownloadFile(const QString& target);
    void SendNext();
    void Written();
    void EncryptedWritten();
    // Bytes of the upload still queued in Qt's buffers (encrypted ones too).
    qint64 Queued() const;
    void HalfClose();
    bool Stale(quint64 generation) const;
    QSslSocket* tlsSocket() const;
    void End(const QString& message);
    void CloseSocket();
    // A closed socket or listener is deleted from the event loop, once none
    // of its signals can be on the stack.
    void Retire(QObject* object, bool reusable = false);
    void Reap();
    void DropDownloadFile();

    QString FileName;
    QFileInfo FileFolderItem;
    bool FileList = false;
    qint64 BytesSent = 0;
    qint64 ByteCount = 0;

    quint64 generation_ = 0;          // moves on with every channel
    QPointer<QTcpSocket> socket_;         // a QSslSocket when tls_
    QPointer<QSocketNotifier> connecting_;  // a passive channel's connect is pending
    bool madeHere_ = false;               // socket_ was made by ConnectTo (not accepted)
    QPointer<FTPDataListener> listener_;
    QList<QPointer<QObject>> retired_;    // closed sockets and listeners, deleted by Reap
    QPointer<QTcpSocket> reusable_;       // a closed plain socket, spare once Reap has run
    QPointer<QTcpSocket> spare_;          // serves the next passive channel
    bool reapPending_ = false;
    bool tls_ = false;                // the channel is protected
    bool connected_ = false;          // TCP is up
    bool encrypting_ = false;         // the TLS handshake has begun
    bool readQueued_ = false;         // a read of the channel is pending or held
    bool discarding_ = false;         // an abort's grace: bytes are read and thrown away
    bool ready_ = false;              // connected (and encrypted when TLS)
    bool accepted_ = false;           // the server answered 150 or 125
    bool finished_ = false;           // closed cleanly, everything handed on
    bool uploading_ = false;
    bool uploadDone_ = false;
    bool halfClosed_ = false;
    FTPChannelWatch watch_;           // the channel's descriptor, kept past Qt's close
    QByteArray readBuffer_;           // every read of every channel lands here
    qint64 announced_ = -1;           // the size the server announced for this download
    qint64 received_ = 0;             // bytes received on this channel

    std::unique_ptr<QFile> download_;  // temporary file, or the file a restart appends to
    QString target_;
    bool appending_ = false;
    qint64 appendBase_ = 0;
    std::unique_ptr<QFile> upload_;
    QByteArray sendPiece_;            // the upload's file, read ahead of the queue
    qint64 sendFilled_ = 0;           // bytes of sendPiece_ read from the file
    qint64 sendTaken_ = 0;            // of them, bytes written to the socket
};
