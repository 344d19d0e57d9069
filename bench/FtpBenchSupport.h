#pragma once

// What the FTP benchmarks share: a session status that wakes the waiting event
// loop at an ending (no polling timer adds its own work to the client's time),
// the machine's core count and load, and the median of a run's figures.

#include "support/FtpSessionHelpers.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QList>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <vector>

class EndingStatus final : public RecordingStatus {
public:
    using RecordingStatus::RecordingStatus;
    void Error_FTP(const QString& m) override
    {
        RecordingStatus::Error_FTP(m);
        wake();
    }
    void Successful_FTP(const QString& m) override
    {
        RecordingStatus::Successful_FTP(m);
        wake();
    }
    // Runs the event loop until `count` endings in all have been reported.
    bool waitForEndings(int count, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (endings() < count && !deadline.hasExpired()) {
            QEventLoop loop;
            loop_ = &loop;
            QTimer::singleShot(std::max<qint64>(1, deadline.remainingTime()), &loop, &QEventLoop::quit);
            if (endings() < count)
                loop.exec();
            loop_ = nullptr;
        }
        return endings() >= count;
    }

private:
    void wake()
    {
        if (loop_)
            loop_->quit();
    }
    QEventLoop* loop_ = nullptr;
};

// A session with the production steps throughout, reporting to an EndingStatus.
class BenchSession : public FTPSessionClass {
public:
    BenchSession()
    {
        auto s = std::make_unique<EndingStatus>(this);
        status_ = s.get();
        FTPStatusInstance = std::move(s);
    }
    EndingStatus* status() const { return status_; }

private:
    EndingStatus* status_;
};

// The 1, 5 and 15 minute load averages.
inline QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    const QList<QByteArray> fields = f.readLine().simplified().split(' ');
    return fields.mid(0, 3).join(' ');
}

inline int coreCount() { return QThread::idealThreadCount(); }

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
