/*
 * Plays the server side of an FTP session under a test's control, on the loopback address. Control
 * input is split into lines and queued in commands_; the test takes them with next() and answers
 * with say() or raw(). A data connection comes either from listenPassive() followed by
 * acceptData(), or from connectData(), and is then held in data_ for the sending, receiving and
 * closing methods. Waiting goes mostly through waitUntil(), and both kinds of connection can
 * switch to TLS.
 */
#include "support/ScriptedFtpServer.h"

#include "support/TestSupport.h"

#include <QFile>

#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <sys/socket.h>

namespace {

// Control connections are QSslSockets, so that the script can switch to TLS.
class SslCapableServer : public QTcpServer {
protected:
    // Every queued connection is a QSslSocket, which acts as a plain socket until encryption
    // starts. acceptData() relies on this for its static_cast.
    void incomingConnection(qintptr handle) override
    {
        auto* s = new QSslSocket(this);
        if (s->setSocketDescriptor(handle))
            addPendingConnection(s);
        else
            delete s;
    }
};

} // namespace

ScriptedFtpServer::ScriptedFtpServer()
    : server_(std::make_unique<SslCapableServer>()), dataServer_(std::make_unique<SslCapableServer>())
{
    // Port 0 lets the system pick a free port.
    server_->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    QObject::connect(server_.get(), &QTcpServer::newConnection, [this] {
        while (QTcpSocket* s = server_->nextPendingConnection()) {
            // Only one control connection is served; a further client is aborted while control_ is
            // set.
            if (control_) {
                s->abort();
                s->deleteLater();
                continue;
            }
            control_ = s;
            QObject::connect(s, &QTcpSocket::readyRead, [this] { readControl(); });
        }
    });
}

// Aborting data_ can run the callback from streamData(), which uses control_, so both are aborted
// before either is deleted. A socket from connectData() has no parent and is freed only here.
ScriptedFtpServer::~ScriptedFtpServer()
{
    if (data_)
        data_->abort();
    if (control_)
        control_->abort();
    delete data_.data();
    delete control_.data();
}

bool ScriptedFtpServer::waitForClient(int timeoutMs)
{
    return waitUntil([this] { return !control_.isNull(); }, timeoutMs);
}

void ScriptedFtpServer::readControl()
{
    if (!control_)
        return;
    // An unfinished line stays in in_ until its CR LF arrives, so a command split over several
    // reads is still queued whole.
    in_ += control_->readAll();
    qsizetype end;
    while ((end = in_.indexOf("\r\n")) >= 0) {
        const QByteArray line = in_.left(end);
        in_.remove(0, end + 2);
        // These are counted and answered here and never reach commands_, so next() and silentFor()
        // don't see them.
        if (answerNoops_ && line == "NOOP") {
            ++noops_;
            control_->write("200 OK.\r\n");
            continue;
        }
        commands_.append(line);
    }
}

void ScriptedFtpServer::say(const QByteArray& line)
{
    raw(line + "\r\n");
}

void ScriptedFtpServer::raw(const QByteArray& bytes)
{
    if (control_) {
        control_->write(bytes);
        control_->flush();
    }
}

QByteArray ScriptedFtpServer::next(int timeoutMs)
{
    if (!waitUntil([this] { return !commands_.isEmpty(); }, timeoutMs))
        return "<none>";
    return commands_.takeFirst();
}

// Looks without taking: a command still queued from earlier also makes this false.
bool ScriptedFtpServer::silentFor(int ms)
{
    return !waitUntil([this] { return !commands_.isEmpty(); }, ms);
}

// Also true when no client has connected yet.
bool ScriptedFtpServer::clientClosed() const
{
    return !control_ || control_->state() == QAbstractSocket::UnconnectedState;
}

void ScriptedFtpServer::closeControl()
{
    if (control_)
        control_->disconnectFromHost();
}

// Send the reply that invites the handshake before calling this, as later writes are encrypted.
// The key file must hold an EC key. The handshake is only started here, not awaited.
void ScriptedFtpServer::startTls(const QString& certFile, const QString& keyFile)
{
    auto* s = qobject_cast<QSslSocket*>(control_.data());
    if (!s)
        return;
    s->setLocalCertificate(QSslCertificate::fromPath(certFile).value(0));
    QFile key(keyFile);
    key.open(QIODevice::ReadOnly);
    s->setPrivateKey(QSslKey(&key, QSsl::Ec));
    s->startServerEncryption();
}

// Closes first because a listening server can't listen again. The result is the host and port in
// FTP's six-number form: port 50000 gives "127,0,0,1,195,80", as 195 * 256 + 80 = 50000.
QByteArray ScriptedFtpServer::listenPassive()
{
    dataServer_->close();
    dataServer_->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    const quint16 p = dataServer_->serverPort();
    return "127,0,0,1," + QByteArray::number(p / 256) + ',' + QByteArray::number(p % 256);
}

bool ScriptedFtpServer::acceptData(int timeoutMs)
{
    if (!waitUntil([this] { return dataServer_->hasPendingConnections(); }, timeoutMs))
        return false;
    data_ = dataServer_->nextPendingConnection();
    // With a certificate set by protectData(), the server side of TLS starts here, and the method
    // returns before the handshake is done.
    if (!dataCert_.isEmpty()) {
        auto* s = static_cast<QSslSocket*>(data_.data());
        s->setLocalCertificate(QSslCertificate::fromPath(dataCert_).value(0));
        QFile key(dataKey_);
        key.open(QIODevice::ReadOnly);
        s->setPrivateKey(QSslKey(&key, QSsl::Ec));
        s->startServerEncryption();
    }
    return true;
}

void ScriptedFtpServer::protectData(const QString& certFile, const QString& keyFile)
{
    dataCert_ = certFile;
    dataKey_ = keyFile;
}

void ScriptedFtpServer::streamData(bool endSessionIfBroken)
{
    if (!data_)
        return;
    streaming_ = true;
    // Ties the session to the transfer: if the data connection fails or closes during streaming,
    // the control connection is aborted too.
    if (endSessionIfBroken) {
        const auto broken = [this] {
            if (streaming_ && control_)
                control_->abort();
        };
        QObject::connect(data_, &QAbstractSocket::errorOccurred, data_, broken);
        QObject::connect(data_, &QAbstractSocket::disconnected, data_, broken);
    }
    QObject::connect(data_, &QIODevice::bytesWritten, data_, [this] { topUpStream(); });
    // Under TLS, data waits in a plain and an encrypted buffer, so progress in either one has to
    // trigger a refill.
    if (auto* s = qobject_cast<QSslSocket*>(data_.data()))
        QObject::connect(s, &QSslSocket::encryptedBytesWritten, s, [this] { topUpStream(); });
    topUpStream();
}

void ScriptedFtpServer::topUpStream()
{
    static const QByteArray chunk(64 * 1024, 's');
    auto* s = qobject_cast<QSslSocket*>(data_.data());
    const auto queued = [&] { return data_->bytesToWrite() + (s ? s->encryptedBytesToWrite() : 0); };
    // Writes 64 KiB chunks until at least 128 KiB are queued, which keeps the stream going without
    // unbounded memory. queued() dereferences data_, so it must stay after the null check.
    while (streaming_ && data_ && data_->state() == QAbstractSocket::ConnectedState && queued() < 2 * chunk.size())
        data_->write(chunk);
}

// Takes the six-number form that listenPassive() produces and connects to the client. This
// connection stays plain even after protectData().
bool ScriptedFtpServer::connectData(const QByteArray& portArgument, int timeoutMs)
{
    const QList<QByteArray> n = portArgument.split(',');
    if (n.size() != 6)
        return false;
    const QString host = QString::fromLatin1(n[0] + '.' + n[1] + '.' + n[2] + '.' + n[3]);
    const quint16 p = quint16(n[4].toInt() * 256 + n[5].toInt());
    data_ = new QTcpSocket;
    data_->connectToHost(QHostAddress(host), p);
    return waitUntil([this] { return data_ && data_->state() == QAbstractSocket::ConnectedState; }, timeoutMs);
}

void ScriptedFtpServer::sendData(const QByteArray& bytes)
{
    if (data_) {
        data_->write(bytes);
        data_->flush();
    }
}

// Collects bytes as they arrive until the peer closes; after a time-out it returns what has come
// so far.
QByteArray ScriptedFtpServer::receiveDataUntilClosed(int timeoutMs)
{
    QByteArray all;
    waitUntil([&] {
        if (!data_)
            return true;
        all += data_->readAll();
        return data_->state() == QAbstractSocket::UnconnectedState;
    }, timeoutMs);
    if (data_)
        all += data_->readAll();
    return all;
}

// Once the buffer is full Qt stops reading, so the client's sends eventually stall. 0 removes the
// limit.
void ScriptedFtpServer::limitDataReading(qint64 bytes)
{
    if (data_)
        data_->setReadBufferSize(bytes);
}

// Counts only the bytes buffered and not yet read, not a running total.
qint64 ScriptedFtpServer::dataReceived() const
{
    return data_ ? data_->bytesAvailable() : 0;
}

void ScriptedFtpServer::closeData()
{
    if (data_) {
        data_->disconnectFromHost();
        waitUntil([this] { return !data_ || data_->state() == QAbstractSocket::UnconnectedState; }, 2000);
    }
}

// Linger with a zero time makes closing discard unsent data and send a reset. It has to be set
// before abort(), which gives up the descriptor.
void ScriptedFtpServer::dropData()
{
    if (data_) {
        // A reset, not a clean close.
        const struct linger hard{1, 0};
        ::setsockopt(int(data_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        data_->abort();
    }
}

void ScriptedFtpServer::shutData()
{
    if (!data_)
        return;
    auto* s = qobject_cast<QSslSocket*>(data_.data());
    // shutdown() works below Qt's buffers, so any handshake must be finished and both buffers
    // empty first, or queued bytes would be lost. Only the sending direction is closed; the client
    // can still send.
    waitUntil([&] {
        return !data_ || ((!s || s->mode() == QSslSocket::UnencryptedMode || s->isEncrypted())
                          && data_->bytesToWrite() == 0 && (!s || s->encryptedBytesToWrite() == 0));
    }, 5000);
    if (data_)
        ::shutdown(int(data_->socketDescriptor()), SHUT_WR);
}

bool ScriptedFtpServer::resetDataAtOnce(int timeoutMs)
{
    // waitForNewConnection() blocks without running the event loop, and no TLS is started, so the
    // reset comes before any handshake.
    if (!dataServer_->hasPendingConnections() && !dataServer_->waitForNewConnection(timeoutMs))
        return false;
    data_ = dataServer_->nextPendingConnection();
    dropData();
    return true;
}

// Also true when there has been no data connection.
bool ScriptedFtpServer::dataClosedByClient() const
{
    return !data_ || data_->state() == QAbstractSocket::UnconnectedState;
}
