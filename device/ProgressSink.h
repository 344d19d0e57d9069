#pragma once

#include <QString>

// The log of the progress window of a firmware load, as the device commands see it.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;

    // Appends text (which may hold line ends) as one entry of the progress log,
    // brings its end into view and pumps the event loop once. Called for every
    // trace line of a load (two per chunk in trace mode), so its cost must not
    // grow with the length of the log.
    virtual void progressLog(const QString& text) = 0;
};
