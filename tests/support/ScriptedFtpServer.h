#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

// An FTP server played by the test, on 127.0.0.1, in transcript style: the
// test says a line and asserts the exact command the client sent next. It
// takes one control connection. Data connections are opened on request
// (passive: it listens; active: it connects to the client's PORT).
class ScriptedFtpServer {
public:
    ScriptedFtpServer();
    ~ScriptedFtpServer();

    quint16 port() const { return server_->serverPort(); }

    // Waits until the client has connected.
    bool waitForClient(int timeoutMs = 5000);
    // Sends one line followed by CRLF (raw() sends bytes as they are).
    void say(const QByteArray& line);
    void raw(const QByteArray& bytes);
    // The next command line the client sent, without its CRLF; "<none>" when
    // none came within the time.
    QByteArray next(int timeoutMs = 5000);
    // True when the client sends nothing for that long.
    bool silentFor(int ms);
    // Answer every NOOP with "200 OK." on its own instead of handing it to next().
    void answerNoops(bool on) { answerNoops_ = on; }
    int noopsAnswered() const { return noops_; }
    // The control connection was closed by the client.
    bool clientClosed() const;
    void closeControl();
    // Switches the control connection to TLS as the server (after "234").
    void startTls(const QString& certFile, const QString& keyFile);

    // Passive data: listens on a free port of 127.0.0.1 and returns the
    // numbers of a 227 reply for it, "127,0,0,1,p1,p2".
    QByteArray listenPassive();
    // Waits for the client's data connection (passive) or makes it (active,
    // to the address and port of the PORT argument "h1,h2,h3,h4,p1,p2").
    bool acceptData(int timeoutMs = 5000);
    bool connectData(const QByteArray& portArgument, int timeoutMs = 5000);
    void sendData(const QByteArray& bytes);
    // Data connections from now on run TLS as the server, with this certificate and key.
    void protectData(const QString& certFile, const QString& keyFile);
    // Keeps sending on the data connection until stopStream(). With
    // endSessionIfBroken, a send that meets a channel the client has closed
    // ends the control connection too, as a server does whose TLS layer ends
    // the session then.
    void streamData(bool endSessionIfBroken = false);
    void stopStream() { streaming_ = false; }
    // Everything received on the data connection until the client closed it.
    QByteArray receiveDataUntilClosed(int timeoutMs = 5000);
    // Takes no more than `bytes` from the data connection: what the client
    // sends beyond that waits in the kernels' buffers, and once those are full
    // the client cannot send on.
    void limitDataReading(qint64 bytes);
    // The bytes the data connection has brought that nobody has read.
    qint64 dataReceived() const;
    void closeData();
    void dropData();  // abort: a reset instead of a clean close
    // A bare FIN once everything sent has left: no TLS close notice, as
    // servers that omit it.
    void shutData();
    // Takes the client's passive data connection without running the event
    // loop, so that the client has not yet seen its connect complete, and
    // resets it.
    bool resetDataAtOnce(int timeoutMs = 5000);
    bool dataClosedByClient() const;

private:
    std::unique_ptr<QTcpServer> server_;
    std::unique_ptr<QTcpServer> dataServer_;
    QString dataCert_, dataKey_;
    bool streaming_ = false;
    void topUpStream();
    QPointer<QTcpSocket> control_;
    QPointer<QTcpSocket> data_;
    QByteArray in_;
    QList<QByteArray> commands_;
    bool answerNoops_ = false;
    int noops_ = 0;
    void readControl();
};
