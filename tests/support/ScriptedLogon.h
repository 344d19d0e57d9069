#pragma once

// A session that logs on to a server played by the test. ScriptedLogon's
// session has test-built single-file steps; ProductionLogon's has the
// program's own.

#include "support/FtpSessionHelpers.h"
#include "support/ScriptedFtpServer.h"

#include <QDir>
#include <QTemporaryDir>

template <class Session>
struct BasicScriptedLogon {
    ScriptedFtpServer server;
    Session session;
    PumpingLog log;

    BasicScriptedLogon(const QString& user = "anonymous", const QString& password = "zarno@brontel.example")
    {
        Globals::FTPDone = Globals::FTPError = false;
        session.SetLoginInfo("127.0.0.1", user, password);
        session.CommandPort = server.port();
        
    }
    RecordingStatus* status() { return session.status(); }

    // The server's side of a logon after its greeting: USER and PASS taken.
    bool acceptUser()
    {
        if (server.next() != "USER " + session.ServerUserID.toLatin1())
            return false;
        server.say("331 Password required.");
        if (server.next() != "PASS " + session.ServerPassword.toLatin1())
            return false;
        server.say("230 Logged in.");
        return true;
    }

    // Logs on with USER and PASS; true when the logon succeeded.
    bool logOn()
    {
        session.Logon();
        if (!server.waitForClient())
            return false;
        server.say("220 Scripted server ready.");
        const int before = status()->endings();
        return acceptUser() && waitForEnding(status(), before)
               && status()->successes.contains("Connected to Brontel server.");
    }
};

using ScriptedLogon = BasicScriptedLogon<ConventionSession>;
using ProductionLogon = BasicScriptedLogon<RecordingSession>;

// Logged on with the program's own steps, with a local folder and the
// process's active data ports; the download and upload sequences brought to
// their data connection.
struct ScriptedTransfer : ProductionLogon {
    QTemporaryDir local;
    const PortRange active = clientDataPorts();
    ScriptedTransfer()
    {
        useClientDataPorts(session);
        session.SetLocalDirectoryPathName(local.path());
    }
    QStringList localFiles() const { return QDir(local.path()).entryList(QDir::Files | QDir::Hidden); }

    // Starts the download of name in passive mode up to the RETR command.
    bool toRetr(const QByteArray& name)
    {
        session.AddFileName(QString::fromLatin1(name));
        session.GetSingleFile();
        if (server.next() != "PASV")
            return false;
        server.say("227 Entering Passive Mode (" + server.listenPassive() + ").");
        if (!server.acceptData() || server.next() != "TYPE I")
            return false;
        server.say("200 Type set to I.");
        return server.next() == "RETR " + name;
    }
    // The server's side of an upload's first steps in passive mode: TYPE, then
    // PASV, answered once beforePassive has run; true once the data connection is up.
    bool toUploadChannel(const std::function<void()>& beforePassive = {})
    {
        if (server.next() != "TYPE I")
            return false;
        server.say("200 Type set to I.");
        if (server.next() != "PASV")
            return false;
        if (beforePassive)
            beforePassive();
        server.say("227 Entering Passive Mode (" + server.listenPassive() + ").");
        return server.acceptData();
    }
    // Starts the upload of name in passive mode, up to the server's 150: true
    // once the client may send.
    bool toUploadData(const QByteArray& name)
    {
        session.AddFileName(QString::fromLatin1(name));
        session.PutSingleFile();
        if (!toUploadChannel() || server.next() != "STOR " + name)
            return false;
        server.say("150 Ok to send data.");
        return true;
    }
};
