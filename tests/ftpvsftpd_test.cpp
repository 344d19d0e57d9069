// The FTP client against vsftpd, a stock server, plain and with explicit TLS.

#include "support/FtpSessionHelpers.h"
#include "support/QtPrinters.h"
#include "support/TestCertificates.h"
#include "support/VsftpdServer.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// This suite's own ports.
constexpr quint16 kPort = 25000, kPassiveFirst = 25010, kPassiveLast = 25049;
constexpr qint64 kActiveFirst = 25050, kActiveLast = 25099;

TEST(Vsftpd, SecureListingEndsAtOnce)
{
    const QString why = VsftpdServer::unavailableReason();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    TestCertificates certificates;
    ASSERT_TRUE(certificates.make());
    VsftpdServer server({kPort, kPassiveFirst, kPassiveLast, certificates.certFile(), certificates.keyFile(), false});
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    writeFile(server.root() + "/a.txt", "hello");
    TestCaTrust ca(certificates);
    ca.trust();
    PumpingLog log;
    for (bool passive : {true, false}) {
        RecordingSession s;
        s.SetLoginInfo("127.0.0.1", "anonymous", "");
        s.CommandPort = kPort;
        s.PassiveMode = passive;
        s.SetDataPortRange(kActiveFirst, kActiveLast);
        s.FTPS = true;
        s.SetTimeoutSeconds(5);
        ASSERT_EQ(outcomeOf(s, [&] { s.Logon(); }), "Connected to Brontel server.");
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(outcomeOf(s, [&] { s.GetDirList(); }), "The file list has been transferred.") << server.log().toStdString();
        EXPECT_LT(t.elapsed(), 1000);
        EXPECT_TRUE(s.DirectoryFileList.contains("a.txt"));
    }
}

} // namespace
