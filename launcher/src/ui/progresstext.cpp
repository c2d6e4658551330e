/*
 * Turns byte counts, speeds and times into the short texts and bar values that the package items
 * and the maintenance banner show. The functions hold no state.
 */
#include "ui/progresstext.h"

#include <QRegularExpression>

#include <cmath>

namespace korvane::launcher::progresstext {

namespace {

constexpr quint64 KIB = 1024;
constexpr quint64 MIB = 1024 * KIB;
constexpr quint64 GIB = 1024 * MIB;
constexpr double KB = 1e3;
constexpr double MB = 1e6;
constexpr double GB = 1e9;

QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

qint64 secondsRoundedUp(qint64 milliseconds)
{
    // Any started second counts: 1 ms gives 1, 1000 ms gives 1, 1001 ms gives 2.
    return (milliseconds + 999) / 1000;
}

} // namespace

float fraction(quint64 done, quint64 total)
{
    if (total == 0) {
        return 0.0F;
    }
    return static_cast<float>(static_cast<double>(done) / static_cast<double>(total));
}

int scaledValue(float fraction)
{
    // Rounds half up: 0.5 gives 5000 and 1 gives PROGRESS_SCALE.
    return static_cast<int>(std::floor(static_cast<double>(fraction) * PROGRESS_SCALE + 0.5));
}

int percentage(float fraction)
{
    // Example: 0.125 gives ⌊12.5 + 0.5⌋ = 13.
    return static_cast<int>(std::floor(static_cast<double>(fraction) * 100 + 0.5));
}

QString downloadSpeed(quint64 bytesPerSecond)
{
    const auto speed = static_cast<double>(bytesPerSecond);
    // The comparisons are strict: exactly 1024 B/s stays "1024 B/s", while 1025 B/s is 1.025 KB
    // and shows "1.0 KB/s".
    if (bytesPerSecond > GIB) {
        return QStringLiteral("%1 GB/s").arg(oneDecimal(speed / GB));
    }
    if (bytesPerSecond > MIB) {
        return QStringLiteral("%1 MB/s").arg(oneDecimal(speed / MB));
    }
    if (bytesPerSecond > KIB) {
        return QStringLiteral("%1 KB/s").arg(oneDecimal(speed / KB));
    }
    return QStringLiteral("%1 B/s").arg(bytesPerSecond);
}

QString packageSize(quint64 bytes)
{
    // At exactly 1 GiB, 1 073 741 824 / 1e6 = 1073.7 gives "1074 MB"; one byte more gives "1.1
    // GB".
    if (bytes <= GIB) {
        return QStringLiteral("%1 MB").arg(QString::number(static_cast<double>(bytes) / MB, 'f', 0));
    }
    return QStringLiteral("%1 GB").arg(oneDecimal(static_cast<double>(bytes) / GB));
}

QString transferredSize(quint64 done, quint64 total)
{
    // The total picks the unit for both figures, so 500 MB of 2 GB reads "0.5/2.0 GB".
    if (total <= GIB) {
        return QStringLiteral("%1/%2 MB")
            .arg(oneDecimal(static_cast<double>(done) / MB), oneDecimal(static_cast<double>(total) / MB));
    }
    return QStringLiteral("%1/%2 GB")
        .arg(oneDecimal(static_cast<double>(done) / GB), oneDecimal(static_cast<double>(total) / GB));
}

QString megabytesWithPercentage(quint64 done, quint64 total, int percent)
{
    return QStringLiteral("%1/%2 MB (%3%)")
        .arg(oneDecimal(static_cast<double>(done) / MB), oneDecimal(static_cast<double>(total) / MB))
        .arg(percent);
}

QString remainingTime(quint64 seconds)
{
    if (seconds < 60) {
        return QStringLiteral("~%1s").arg(seconds);
    }
    if (seconds < 3600) {
        return QStringLiteral("~%1m %2s").arg(seconds / 60).arg(seconds % 60);
    }
    // 3 725 s gives "~1h 2m"; the seconds are dropped.
    return QStringLiteral("~%1h %2m").arg(seconds / 3600).arg((seconds % 3600) / 60);
}

QString maintenanceCountdown(qint64 milliseconds)
{
    const qint64 seconds = secondsRoundedUp(milliseconds);
    // Below 3 599 001 ms the rounded seconds stay below one hour.
    if (milliseconds < 3599001) {
        // 65 000 ms is 65 s, "1m 05s"; 3 599 000 ms gives "59m 59s", while 3 599 001 ms rounds to
        // 3 600 s and takes the hour form "1h 00m".
        return QStringLiteral("%1m %2s").arg((seconds % 3600) / 60).arg(twoDigits(seconds % 60));
    }
    return QStringLiteral("%1h %2m").arg(seconds / 3600).arg(twoDigits((seconds % 3600) / 60));
}

QString upcomingMaintenanceCountdown(qint64 milliseconds)
{
    constexpr qint64 DAY_MS = 86400000;
    constexpr qint64 DAY_S = 86400;
    const qint64 seconds = secondsRoundedUp(milliseconds);
    // From 86 399 001 ms on the rounded seconds make at least one full day.
    if (milliseconds >= DAY_MS - 999) {
        // Days round up the same way: 86 399 001 ms gives 1 day, and the hours are what remains of
        // the rounded seconds, here 0, so "1d 00h".
        return QStringLiteral("%1d %2h").arg((milliseconds + 999) / DAY_MS).arg(twoDigits((seconds % DAY_S) / 3600));
    }
    // Below a day the remainder is the seconds themselves: 3 600 000 ms gives "1h 00m", 3 599 000
    // ms gives "59m 59s".
    if (seconds % DAY_S >= 3600) {
        return QStringLiteral("%1h %2m").arg((seconds % DAY_S) / 3600).arg(twoDigits((seconds % 3600) / 60));
    }
    return QStringLiteral("%1m %2s").arg((seconds % 3600) / 60).arg(twoDigits(seconds % 60));
}

QString maintenanceStart(const QDateTime& localTime, const QLocale& locale)
{
    // The day and month as the language's long date has them, with what lies
    // between ("MMMM d", "d. MMMM", "d 'de' MMMM"), the month abbreviated.
    const QString longDate = locale.dateFormat(QLocale::LongFormat);
    qsizetype first = -1;
    qsizetype last = -1;
    // Walks the format one run of equal letters at a time and keeps the span from the first day or
    // month field to the end of the last. For "dddd, MMMM d, yyyy" the weekday is skipped and the
    // span is "MMMM d"; for "dddd, d. MMMM yyyy" it is "d. MMMM".
    for (qsizetype at = 0; at < longDate.size();) {
        const QChar letter = longDate.at(at);
        qsizetype end = at + 1;
        if (letter == QLatin1Char('\'')) { // quoted text is no field
            const qsizetype closing = longDate.indexOf(QLatin1Char('\''), end);
            // A quote with no closing quote ends the scan.
            at = closing < 0 ? longDate.size() : closing + 1;
            continue;
        }
        while (end < longDate.size() && longDate.at(end) == letter) {
            ++end;
        }
        // d and dd are the day (ddd and dddd the weekday), any M the month.
        if ((letter == QLatin1Char('d') && end - at <= 2) || letter == QLatin1Char('M')) {
            first = first < 0 ? at : first;
            last = end;
        }
        at = end;
    }
    // A format with no day or month field falls back to "d MMM". Each month run then becomes MMM,
    // so "MMMM d" ends as "MMM d".
    QString dayAndMonth = first < 0 ? QStringLiteral("d MMM") : longDate.mid(first, last - first);
    static const QRegularExpression month(QStringLiteral("M+"));
    dayAndMonth.replace(month, QStringLiteral("MMM"));
    return QStringLiteral("%1, %2, %3")
        .arg(locale.toString(localTime.date(), QStringLiteral("ddd")), locale.toString(localTime.date(), dayAndMonth),
             locale.toString(localTime.time(), QLocale::ShortFormat));
}

} // namespace korvane::launcher::progresstext
