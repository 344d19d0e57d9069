/*
 * Runs the session's inactivity time-out with two deadlines, the one wanted and the one the
 * running timer wakes at.
 */
#include "ftp/FTPConnectionTimer.h"

#include "ftp/FTPSessionClass.h"

FTPConnectionTimer::FTPConnectionTimer(FTPSessionClass* session) : QTimer(session), Session(session)
{
    setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the time-out is a promise.
    setTimerType(Qt::PreciseTimer);
    connect(this, &QTimer::timeout, this, &FTPConnectionTimer::Event_Action);
    session->Route(this, &FTPConnectionTimer::Due, this, [this] { return Session != nullptr; },
                   [this] { Session->TimerEvent(); });
}

void FTPConnectionTimer::Arm(int ms)
{
    due_ = QDeadlineTimer(ms, Qt::PreciseTimer);
    // Arm(1000) at 0 ms and again at 400 moves only due_, to 1400; the wake at 1000 then sleeps
    // the remaining 400.
    if (!isActive() || due_ < armed_) {
        armed_ = due_;
        start(ms);
    }
}

void FTPConnectionTimer::Event_Action()
{
    stop();
    const qint64 rest = due_.remainingTime();
    if (rest > 0) {
        armed_ = due_;
        start(int(rest));
        return;
    }
    emit Due();
}
