#pragma once

// A session that logs on to a server played by the test. ScriptedLogon's
// session has test-built single-file steps; ProductionLogon's has the
// program's own.

#include "support/FtpSessionHelpers.h"
#include "support/ScriptedFtpServer.h"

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
