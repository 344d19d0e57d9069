#include "core/Globals.h"

#include "BuildConfig.h"

#include <QDateTime>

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
    // Local time costs a look at the zone file on every call; the text only
    // changes with the second, so it is made once per second.
    static qint64 madeForSecond = -1;
    static QString made;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (second != madeForSecond || made.isEmpty()) {
        made = QDateTime::fromMSecsSinceEpoch(ms).time().toString(QStringLiteral("HH:mm:ss")) + u' ';
        madeForSecond = second;
    }
    mTIMESTAMP = made;
}

QString ShortVersion() { return QString::fromLatin1(BuildConfig::Version); }

} // namespace Globals
