/*
 * Binds the control connection's signals to its session: arriving data, socket errors and the
 * outcome of the TLS handshake each become one call on the session, made only while Session is
 * set. The session is also the QObject parent.
 */
#include "ftp/FTPCommandSocket.h"

#include "ftp/FTPSessionClass.h"

FTPCommandSocket::FTPCommandSocket(FTPSessionClass* session) : QSslSocket(session), Session(session)
{
    // Every signal reaches the session through its event gate; once the
    // session has dropped this connection, a held one does nothing.
    const auto current = [this] { return Session != nullptr; };
    session->Route(this, &QSslSocket::readyRead, this, current, [this] { Event_DataAvailable(); });
    session->Route(this, &QAbstractSocket::errorOccurred, this, current,
                   [this](QAbstractSocket::SocketError error) { Event_Error(error); });
    session->Route(this, &QSslSocket::encrypted, this, current, [this] { Session->TlsEncrypted(); });
    session->Route(this, &QSslSocket::sslErrors, this, current, [this](const QList<QSslError>& errors) {
        QStringList reasons;
        for (const QSslError& e : errors)
            reasons << e.errorString();
        // Several certificate errors reach the session as one failure, their texts joined as
        // "first; second".
        Session->TlsFailed(reasons.join(QStringLiteral("; ")));
    });
}

void FTPCommandSocket::Event_DataAvailable()
{
    Session->ControlDataAvailable();
}

void FTPCommandSocket::Event_Error(QAbstractSocket::SocketError error)
{
    Session->ControlError(int(error));
}
