// No secret in any line the client writes: the logon's password, and PASS or
// ACCT given to DirectCommand and SITECommand, reach the server but neither
// the activity log nor the status callbacks, in normal and in trace mode.

#include "support/FtpSessionHelpers.h"
#include "support/FtpTestServer.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// This suite's own port ranges.
constexpr quint16 kPassiveFirst = 26200, kPassiveLast = 26249;
constexpr qint64 kActiveFirst = 26250, kActiveLast = 26299;

TEST(FtpLogSecrets, NoLineTheClientWritesHoldsThePasswordOrTheAccount)
{
    FtpTestServer::Options o;
    o.userName = "zarno";
    o.userPassword = "Secret-1";
    o.passiveFirst = kPassiveFirst;
    o.passiveLast = kPassiveLast;
    FtpTestServer server(o);
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();

    for (const bool trace : {false, true}) {
        SCOPED_TRACE(trace ? "trace mode" : "normal mode");
        Globals::m_Verbose = trace;
        Globals::FTPDone = Globals::FTPError = false;
        PumpingLog log;
        ConventionSession s;
        s.SetLoginInfo("127.0.0.1", "zarno", "Secret-1");
        s.CommandPort = server.port();
        s.SetDataPortRange(kActiveFirst, kActiveLast);

        auto run = [&](const std::function<void()>& start) {
            const int before = s.status()->endings();
            start();
            return waitForEnding(s.status(), before);
        };
        ASSERT_TRUE(run([&] { s.Logon(); }));
        ASSERT_EQ(s.status()->lastSuccess(), "Connected to Brontel server.")
            << s.status()->errors.join('\n').toStdString();
        for (const char* text : {"PASS Secret-2", "pass Secret-2", "ACCT Secret-3", "acct Secret-3"}) {
            SCOPED_TRACE(text);
            EXPECT_TRUE(run([&] { s.DirectCommand(text); }));
            EXPECT_TRUE(run([&] { s.SITECommand(text); }));
        }
        ASSERT_TRUE(run([&] { s.Logoff(); }));
        Globals::m_Verbose = false;

        QStringList written = log.lines;
        written << s.status()->responses << s.status()->statuses << s.status()->errors << s.status()->successes;
        for (const QString& line : written)
            EXPECT_FALSE(line.contains("secret", Qt::CaseInsensitive)) << line.toStdString();
        // The commands were there to hide: the server answered each of them,
        // and trace mode shows them by their word alone.
        EXPECT_EQ(s.status()->errors.size() + s.status()->successes.size(), 2 + 8);
        if (trace) {
            EXPECT_GE(log.lines.count("PASS"), 1 + 4);
            EXPECT_GE(log.lines.count("ACCT"), 4);
        } else {
            EXPECT_TRUE(log.lines.contains("Connected to Brontel server.")) << log.lines.join('\n').toStdString();
        }
    }
}

} // namespace
