#include "ftp/FTPConnectionTimer.h"

#include "ftp/FTPSessionClass.h"

FTPConnectionTimer::FTPConnectionTimer(FTPSessionClass* session) : QTimer(session), Session(session)
{
    setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the time-out is a promise.
    setTimerType(Qt::PreciseTimer);
    connect(this, &QTimer::timeout, this, &FTPConnectionTimer::Event_Action);
}

void FTPConnectionTimer::Event_Action()
{
    stop();
    if (Session)
        Session->TimerFired();
}
