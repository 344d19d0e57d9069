#pragma once

#include <QDeadlineTimer>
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

    // Runs out ms from now unless armed again. Re-arming only moves the
    // deadline on (a transfer re-arms many times a file, and restarting the
    // timer costs the event loop a removal and an insertion); a timer that
    // wakes before the deadline sleeps again for the rest. stop() disarms.
    void Arm(int ms);

signals:
    // The time has run out: the session ends the running operation.
    void Due();

protected:
    void Event_Action();

private:
    QDeadlineTimer due_;    // when the time runs out
    QDeadlineTimer armed_;  // when the timer itself wakes
};
