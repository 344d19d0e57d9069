#pragma once

#include <QString>
#include <QtGlobal>

class FTPSessionClass;

// A session's status callbacks: turns its reports into activity-log lines and
// the done/error flags that the application's FTP calls wait on.
class FTPStatusClass {
public:
    explicit FTPStatusClass(FTPSessionClass* session);
    virtual ~FTPStatusClass() = default;

    virtual void Error_FTP(const QString& message);
    virtual void Progress_FTP(qint64 byteCount);
    virtual void Successful_FTP(const QString& message);
    virtual void Response_FTP(const QString& text);
    virtual QString FormatBytes(qint64 byteCount);
    virtual void Status_FTP(const QString& text);

    // The text of the logon's first step; shown outside trace mode.
    static QString ConnectingMessage();

    FTPSessionClass* Session = nullptr;  // not owned
};
