#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QtGlobal>

namespace korvane::launcher {

// The figures the package items and the maintenance banner show. Sizes and
// speeds use decimal units; the switch to the next unit happens just above a
// binary power (1 KiB, 1 MiB, 1 GiB), as players are used to from this launcher.
namespace progresstext {

// Progress bars are int-based; every bar shows fractions scaled to this maximum,
// so runs of 2 GiB and more do not overflow.
inline constexpr int PROGRESS_SCALE = 10000;

// fraction in [0, 1] of done ÷ total (0 when total is 0), single precision.
float fraction(quint64 done, quint64 total);
// The bar value for a fraction: ⌊PROGRESS_SCALE · f + 0.5⌋.
int scaledValue(float fraction);
// ⌊100 · f + 0.5⌋.
int percentage(float fraction);

// "12.3 MB/s", "1.0 KB/s", "1024 B/s".
QString downloadSpeed(quint64 bytesPerSecond);
// The download size of a package: "1074 MB" up to 1 GiB, else "1.1 GB".
QString packageSize(quint64 bytes);
// "12.3/456.7 MB" while the total is at most 1 GiB, else "1.2/3.4 GB".
QString transferredSize(quint64 done, quint64 total);
// "1.5/2.0 MB (75%)": scan, verification and writing figures, always in MB.
QString megabytesWithPercentage(quint64 done, quint64 total, int percent);
// "~59s", "~1m 0s", "~1h 0m".
QString remainingTime(quint64 seconds);
// Time until a running maintenance ends: "1m 05s" below one hour, else "2h 03m".
// milliseconds must be positive.
QString maintenanceCountdown(qint64 milliseconds);
// Time until an upcoming maintenance starts: "1d 00h", "23h 59m", "1m 01s".
// milliseconds must be positive.
QString upcomingMaintenanceCountdown(qint64 milliseconds);
// When an upcoming maintenance starts, as the player's language writes it:
// weekday, day and month in the language's order, and its clock (24-hour where
// the language uses it): "Mon, Dec 14, 2:30 PM", "Mo., 14. Dez., 14:30".
QString maintenanceStart(const QDateTime& localTime, const QLocale& locale);

} // namespace progresstext
} // namespace korvane::launcher
