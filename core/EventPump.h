#pragma once

#include <QtGlobal>

#include <functional>

// The event pump used by long work on the main thread.
// ms < 0: handle the pending events once and return.
// ms >= 0: keep handling events for about that long, then return.
void DoEvents(qint64 ms = -1);

// Handles events until done() holds or about ms have passed; returns done(). Also returns
// at once when the application is quitting (no event loop runs then).
bool DoEventsUntil(const std::function<bool()>& done, qint64 ms);

// Suspends the calling thread without handling events.
void SleepCurrentThread(qint64 ms);
