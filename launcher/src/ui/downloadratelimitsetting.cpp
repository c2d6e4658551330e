/*
 * Keeps one process-wide object that reads and writes the download limit through the user settings
 * functions. It emits changed only when the stored value differs from the new one. Static helpers
 * build the list of offered limits and the label for each.
 */
#include "ui/downloadratelimitsetting.h"

#include "configuration/launcherusersettings.h"
#include "ui/progresstext.h"

#include <algorithm>

namespace korvane::launcher {

TDownloadRateLimitSetting& TDownloadRateLimitSetting::instance()
{
    static TDownloadRateLimitSetting setting;
    return setting;
}

qint64 TDownloadRateLimitSetting::value() const
{
    return downloadRateLimitSetting();
}

void TDownloadRateLimitSetting::setValue(qint64 bytesPerSecond)
{
    // A negative request is stored as 0, which means no limit.
    const qint64 limit = std::max<qint64>(bytesPerSecond, 0);
    const qint64 previous = value();
    // The value is written even when it is unchanged; only the signal is skipped.
    setDownloadRateLimitSetting(limit);
    if (previous != limit) {
        emit changed(limit);
    }
}

const QList<qint64>& TDownloadRateLimitSetting::presets()
{
    static const QList<qint64> values{0, 500000, 1000000, 2000000, 5000000, 10000000, 20000000, 50000000};
    return values;
}

QList<qint64> TDownloadRateLimitSetting::choices()
{
    QList<qint64> values = presets();
    const qint64 current = downloadRateLimitSetting();
    if (!values.contains(current)) {
        values.append(current); // set elsewhere (command line, by hand), shown as it is
        // Sorting places an outside value among the presets, for example 750000 between 500000 and
        // 1000000.
        std::sort(values.begin(), values.end());
    }
    return values;
}

QString TDownloadRateLimitSetting::text(qint64 bytesPerSecond)
{
    if (bytesPerSecond <= 0) {
        return qtTrId("launcher.ratelimit.none");
    }
    // Units are decimal. 2000000 reads "2 MB/s", 1500000 falls through to "1500 KB/s", and 1500
    // goes on to the general formatter.
    if (bytesPerSecond % 1000000 == 0) {
        return QStringLiteral("%1 MB/s").arg(bytesPerSecond / 1000000);
    }
    if (bytesPerSecond % 1000 == 0) {
        return QStringLiteral("%1 KB/s").arg(bytesPerSecond / 1000);
    }
    return progresstext::downloadSpeed(static_cast<unsigned long long>(bytesPerSecond));
}

} // namespace korvane::launcher
