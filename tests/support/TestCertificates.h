#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>

// A certificate authority and a server certificate for 127.0.0.1 made with
// the openssl program, in a temporary folder of their own.
class TestCertificates {
public:
    // False (see errorString()) when openssl failed.
    bool make();

    QString caFile() const { return dir_.filePath("ca.pem"); }
    QString certFile() const { return dir_.filePath("server.pem"); }
    QString keyFile() const { return dir_.filePath("server.key"); }
    QString errorString() const { return error_; }

private:
    bool run(const QStringList& arguments);


    QTemporaryDir dir_;
    QString error_;
};

// While it lives, the default TLS configuration is the one it found, with the
// test authority trusted after trust(true); it puts the one it found back.
class TestCaTrust {
public:
    explicit TestCaTrust(const TestCertificates& certificates);
    ~TestCaTrust();
    TestCaTrust(const TestCaTrust&) = delete;
    TestCaTrust& operator=(const TestCaTrust&) = delete;

    void trust(bool trusted = true);

private:
    QString caFile_;
    QSslConfiguration original_;
};
