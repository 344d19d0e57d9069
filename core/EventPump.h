#pragma once

#include <QtGlobal>

// The event pump used by long work on the main thread.
// ms < 0: handle the pending events once and return.
// ms >= 0: keep handling events for about that long, then return.
void DoEvents(qint64 ms = -1);

// Suspends the calling thread without handling events.
void SleepCurrentThread(qint64 ms);
