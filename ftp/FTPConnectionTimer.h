#pragma once

#include <QPointer>
#include <QTimer>

class FTPSessionClass;

// The session's inactivity timer: single-shot, re-armed by every step, every
// reply line and every data-channel event; when it runs out it ends the
// running operation.
class FTPConnectionTimer : public QTimer {
    Q_OBJECT
public:
    explicit FTPConnectionTimer(FTPSessionClass* session);

    FTPSessionClass* Session = nullptr;  // not owned; the session owns the timer

protected:
    void Event_Action();
};
