#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

// The descriptor side of a data channel: a duplicate of the socket's
// descriptor, taken the moment the channel connects, that outlives Qt's own.
// Through it the kernel tells how the channel ended (Qt reports a reset as it
// reports the server's end of data), and an upload's connection is kept until
// the server has closed its side, so that the close never turns into a reset
// that could cost the server the end of the file.
//
// Take and NoteClose run at the socket's signals themselves, before the
// session's event gate: once Qt has closed its descriptor there is nothing
// left to duplicate or to ask.
class FTPChannelWatch {
public:
    FTPChannelWatch() = default;
    ~FTPChannelWatch();
    FTPChannelWatch(const FTPChannelWatch&) = delete;
    FTPChannelWatch& operator=(const FTPChannelWatch&) = delete;

    // Duplicates the descriptor of a channel that has just connected (once a channel).
    void Take(qintptr descriptor);
    bool Watching() const { return fd_ >= 0; }
    // At the socket's close: whether the connection ended by a reset (TCP
    // state CLOSE), not by the server's end of data (CLOSE_WAIT, or still
    // open after TLS's close notice). Only the first call of a channel counts.
    void NoteClose();
    bool ClosedByReset() const { return closedByReset_; }
    // Hands the duplicate to a lingering close (the write side shut, the rest
    // read away until the server closes, at most timeoutMs), owned by parent.
    // At most a few linger at once: the oldest ends first.
    void Linger(int timeoutMs, QObject* parent);
    // The channel has gone: the duplicate is closed and the next channel starts afresh.
    void Drop();

private:
    int fd_ = -1;
    bool closeNoted_ = false;
    bool closedByReset_ = false;
    QList<QPointer<QObject>> lingering_;  // oldest first
};
