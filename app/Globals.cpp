/*
 * Passes status messages to one registered sink, which is not owned; while none is set they are
 * dropped.
 */
#include "app/Globals.h"

namespace Globals {

namespace {
StatusSink* g_sink = nullptr;
}

void setStatusSink(StatusSink* sink) { g_sink = sink; }
StatusSink* statusSink() { return g_sink; }

void SetStatusText(const QString& message, bool verboseOnly)
{
    if (g_sink)
        g_sink->statusText(message, verboseOnly);
}

} // namespace Globals
