#include "core/Globals.h"

#include "BuildConfig.h"

#include <QTime>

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

void UpdateTimeStamp()
{
    mTIMESTAMP = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + u' ';
}

QString ShortVersion() { return QString::fromLatin1(BuildConfig::Version); }

} // namespace Globals
