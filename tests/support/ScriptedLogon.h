#pragma once

// A session that logs on to a server played by the test.

#include "support/FtpSessionHelpers.h"
#include "support/ScriptedFtpServer.h"

struct ScriptedLogon {
    ScriptedFtpServer server;
    ConventionSession session;
    PumpingLog log;

    ScriptedLogon(const QString& user = "anonymous", const QString& password = "zarno@brontel.example")
    {
        Globals::FTPDone = Globals::FTPError = false;
        session.SetLoginInfo("127.0.0.1", user, password);
        session.CommandPort = server.port();
        
    }
    RecordingStatus* status() { return session.status(); }

    // Logs on with USER and PASS; true when the logon succeeded.
    bool logOn()
    {
        session.Logon();
        if (!server.waitForClient())
            return false;
        server.say("220 Scripted server ready.");
        if (server.next() != "USER " + session.ServerUserID.toLatin1())
            return false;
        server.say("331 Password required.");
        if (server.next() != "PASS " + session.ServerPassword.toLatin1())
            return false;
        const int before = status()->endings();
        server.say("230 Logged in.");
        return waitForEnding(status(), before) && status()->successes.contains("Connected to Brontel server.");
    }
};

