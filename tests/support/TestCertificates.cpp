/*
 * Makes a throwaway certificate authority and a server certificate with the openssl program, and
 * lets a test trust that authority for a while. TestCertificates::make() has to succeed before
 * TestCaTrust::trust() is called, since the authority's file is read at that moment.
 */
#include "support/TestCertificates.h"

#include "support/TestSupport.h"

#include <QProcess>
#include <QSslCertificate>

bool TestCertificates::run(const QStringList& arguments)
{
    QProcess p;
    p.setWorkingDirectory(dir_.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    // If openssl cannot be started there is no output, and errorString() then carries the cause.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error_ = QStringLiteral("openssl ") + arguments.join(u' ') + QStringLiteral(": ")
            + QString::fromLocal8Bit(p.readAll()) + p.errorString();
        return false;
    }
    return true;
}

bool TestCertificates::make()
{
    const QStringList key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    writeFile(dir_.filePath("server.ext"),
              "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    // Each step needs the files of those before it: the last one signs server.csr with ca.key. The
    // && chain stops at the first failure, whose message stays in error_. "-nodes" leaves the keys
    // unencrypted, so no passphrase is asked for.
    return run(QStringList{"req", "-x509"} + key
               + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Zarno Test CA",
                             "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                             "keyUsage=critical,keyCertSign,cRLSign"})
        && run(QStringList{"req"} + key
               + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"})
        && run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                "server.pem", "-days", "2", "-extfile", "server.ext"});
}

TestCaTrust::TestCaTrust(const TestCertificates& certificates)
    : caFile_(certificates.caFile()), original_(QSslConfiguration::defaultConfiguration())
{
}

TestCaTrust::~TestCaTrust() { QSslConfiguration::setDefaultConfiguration(original_); }

void TestCaTrust::trust(bool trusted)
{
    // Starting from the configuration found at construction makes trust(false) undo trust(true),
    // and repeated calls do not pile up certificates.
    QSslConfiguration c = original_;
    if (trusted)
        c.addCaCertificates(QSslCertificate::fromPath(caFile_));
    QSslConfiguration::setDefaultConfiguration(c);
}
