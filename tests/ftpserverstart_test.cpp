// How the tests' FTP servers start beside other programs on the machine (another checkout's
// suite among them): a start whose port someone else holds is told at once and in words,
// and one on ports the server chose itself is made again on new ones.

#include "support/FreePorts.h"
#include "support/FtpTestServer.h"
#include "support/QtPrinters.h"
#include "support/VsftpdServer.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A port bound by another program: a socket that only holds it (no listener, as a
// connection's end would), or one that listens.
std::unique_ptr<QAbstractSocket> holdPort(quint16 port)
{
    auto holder = std::make_unique<QTcpSocket>();
    if (!holder->bind(QHostAddress(QHostAddress::LocalHost), port, QAbstractSocket::DontShareAddress))
        return nullptr;
    return holder;
}

// vsftpd whose first start finds its free port taken by another program just before the
// server binds it, as on a machine where others take ports outside our agreement.
class VsftpdWithItsFirstPortTaken : public VsftpdServer {
public:
    using VsftpdServer::VsftpdServer;
    quint16 firstPort = 0;
    int starts = 0;

protected:
    Command command(const Ports& ports) override
    {
        if (starts++ == 0) {
            firstPort = ports.port;
            holder_ = holdPort(ports.port);
        }
        return VsftpdServer::command(ports);
    }

private:
    std::unique_ptr<QAbstractSocket> holder_;
};

class FtpServerStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString why = VsftpdServer::unavailableReason();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
    }
};

TEST_F(FtpServerStart, VsftpdOnAPortAnotherProgramHoldsIsReportedAtOnceWithItsReason)
{
    const PortRange ports = freePorts(41);
    ASSERT_FALSE(ports.isNull());
    const auto holder = holdPort(ports.first);
    ASSERT_TRUE(holder);
    VsftpdServer::Options options;
    options.port = ports.first;
    options.passivePorts = {quint16(ports.first + 1), ports.last};
    VsftpdServer server(options);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(server.start(30000));
    // Lower bound of the wait: it ends when the server does, not at the deadline.
    EXPECT_LT(clock.elapsed(), 15000) << "waited for the deadline of a server that had ended";
    const std::string error = server.errorString().toStdString();
    for (const std::string& part : {std::string("vsftpd ended with exit status 2 before it listened"),
                                    "port " + std::to_string(ports.first) + " is held by another program",
                                    "passive ports " + std::to_string(ports.first + 1) + '-' + std::to_string(ports.last),
                                    std::string("command: /usr/sbin/vsftpd /"),
                                    std::string("could not bind listening IPv4 socket")})
        EXPECT_TRUE(error.find(part) != std::string::npos) << "no \"" << part << "\" in: " << error;
}

TEST_F(FtpServerStart, VsftpdWhoseChosenPortIsTakenFirstStartsAgainOnNewPorts)
{
    VsftpdWithItsFirstPortTaken server(VsftpdServer::Options{});
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    EXPECT_EQ(server.starts, 2);
    EXPECT_NE(server.port(), server.firstPort);
    QTcpSocket client;
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), server.port());
    ASSERT_TRUE(client.waitForConnected(10000));
    while (!client.canReadLine() && client.waitForReadyRead(10000)) {
    }
    EXPECT_TRUE(client.readLine().startsWith("220")) << "the server on the new port greets";
}

TEST(FtpTestServerStart, AServerThatEndsAtOnceIsReportedWithItsStatusCommandPortAndOutput)
{
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress(QHostAddress::LocalHost)));
    FtpTestServer::Options options;
    options.port = other.serverPort();
    FtpTestServer server(options);
    EXPECT_FALSE(server.start());
    const std::string error = server.errorString().toStdString();
    for (const std::string& part : {std::string("the FTP server ended with exit status 1 before it listened"),
                                    "port " + std::to_string(other.serverPort()),
                                    std::string("command: /usr/bin/python3 -u "),
                                    std::string("Address already in use")})
        EXPECT_TRUE(error.find(part) != std::string::npos) << "no \"" << part << "\" in: " << error;
}

} // namespace
