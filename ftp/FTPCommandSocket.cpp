#include "ftp/FTPCommandSocket.h"

#include "ftp/FTPSessionClass.h"

FTPCommandSocket::FTPCommandSocket(FTPSessionClass* session) : QSslSocket(session), Session(session)
{
    connect(this, &QSslSocket::readyRead, this, &FTPCommandSocket::Event_DataAvailable);
    connect(this, &QAbstractSocket::errorOccurred, this, &FTPCommandSocket::Event_Error);
}

// Both run through the session's event gate; once the session has dropped
// this connection, a held event does nothing.
void FTPCommandSocket::Event_DataAvailable()
{
    if (Session)
        Session->RunEvent(this, [this] {
            if (Session)
                Session->ControlDataAvailable();
        });
}

void FTPCommandSocket::Event_Error(QAbstractSocket::SocketError error)
{
    if (Session)
        Session->RunEvent(this, [this, error] {
            if (Session)
                Session->ControlError(int(error));
        });
}
