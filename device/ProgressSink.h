#pragma once

#include <QString>

// The windows as the device commands see them: the progress window's log of a firmware load,
// and the painting of what the logs hold back while a command waits.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;

    // Appends text (which may hold line ends) as one entry of the progress log,
    // brings its end into view and pumps the event loop once. Called for every
    // trace line of a load (two per chunk in trace mode), so its cost must not
    // grow with the length of the log.
    virtual void progressLog(const QString& text) = 0;

    // Called before a command waits for its reply, during which no event runs (up to 8 s
    // for the erase): paints now what either log holds back for the end of its frame, and
    // what went in with its paint still scheduled. Does nothing when the screen shows every
    // line, and handles no events. Program packets do not call it: their replies come at
    // once, and the frame ends at the pump after each chunk.
    virtual void paintHeld() = 0;
};
