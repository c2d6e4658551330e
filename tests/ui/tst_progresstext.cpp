/*
 * Pins the launcher's progress and countdown texts to exact strings with data-driven Qt tests.
 * Each *_data method lists rows of inputs and the expected text, and the matching slot fetches one
 * row per run and compares the formatter's result. Most rows sit on a unit or rounding boundary,
 * where one byte or one millisecond more flips the output. A change to a threshold, divisor or
 * rounding rule therefore fails a named row.
 */
#include "ui/progresstext.h"

#include <QTest>

namespace text = korvane::launcher::progresstext;

class ProgressTextTest : public QObject
{
    Q_OBJECT

private slots:
    // Units switch only after 1024, 1024² or 1024³ bytes, but the division is by 1000, 10⁶ or 10⁹.
    // So 1025 B/s is 1.025, shown as 1.0 KB/s, and 1048576 B/s is 1048.576, shown as 1048.6 KB/s.
    void speed_data()
    {
        QTest::addColumn<quint64>("bytesPerSecond");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << quint64(0) << "0 B/s";
        QTest::newRow("1 KiB stays in bytes") << quint64(1024) << "1024 B/s";
        QTest::newRow("one byte more") << quint64(1025) << "1.0 KB/s";
        QTest::newRow("1 MiB stays in KB") << quint64(1048576) << "1048.6 KB/s";
        QTest::newRow("one byte more in MB") << quint64(1048577) << "1.0 MB/s";
        QTest::newRow("1 GiB stays in MB") << quint64(1073741824) << "1073.7 MB/s";
        QTest::newRow("one byte more in GB") << quint64(1073741825) << "1.1 GB/s";
    }

    void speed()
    {
        QFETCH(quint64, bytesPerSecond);
        QFETCH(QString, text);
        QCOMPARE(text::downloadSpeed(bytesPerSecond), text);
    }

    // Package size is whole megabytes up to the GiB boundary (1073741824 gives 1074 MB, 400000
    // gives 0 MB) and one-decimal GB past it. The transferred form takes its unit from the total,
    // so 12345678 of 1 GiB reads 12.3/1073.7 MB.
    void sizes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<quint64>("done");
        QTest::addColumn<quint64>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("package, 1 GiB in MB") << "package" << quint64(0) << quint64(1073741824) << "1074 MB";
        QTest::newRow("package, one byte more") << "package" << quint64(0) << quint64(1073741825) << "1.1 GB";
        QTest::newRow("package, small") << "package" << quint64(0) << quint64(400000) << "0 MB";
        QTest::newRow("download in MB") << "download" << quint64(12345678) << quint64(1073741824) << "12.3/1073.7 MB";
        QTest::newRow("download of 3 GiB in GB")
            << "download" << quint64(2500000000) << quint64(3221225472) << "2.5/3.2 GB";
        // Both values exceed 2³², so this row fails if any step narrows them to 32 bits.
        QTest::newRow("download past 4 GiB")
            << "download" << quint64(4400000000) << quint64(5000000000) << "4.4/5.0 GB";
        // 2500000000 / 3221225472 is about 0.776, which rounds to 78 percent, while the sizes stay
        // in MB past a GiB.
        QTest::newRow("writing stays in MB")
            << "check" << quint64(2500000000) << quint64(3221225472) << "2500.0/3221.2 MB (78%)";
    }

    void sizes()
    {
        QFETCH(QString, kind);
        QFETCH(quint64, done);
        QFETCH(quint64, total);
        QFETCH(QString, text);
        // The kind column picks the formatter, and any other kind goes to the written-size form.
        // Its percent is built through the same fraction and percentage steps the progress bar
        // uses.
        if (kind == "package") {
            QCOMPARE(text::packageSize(total), text);
        } else if (kind == "download") {
            QCOMPARE(text::transferredSize(done, total), text);
        } else {
            QCOMPARE(text::megabytesWithPercentage(done, total, text::percentage(text::fraction(done, total))), text);
        }
    }

    // Under a minute shows seconds, under an hour minutes and seconds, and from an hour on hours
    // and minutes without seconds. Hours never roll into days, so 90061 s (25 h 1 min 1 s) reads
    // ~25h 1m.
    void remainingTime_data()
    {
        QTest::addColumn<quint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0 s") << quint64(0) << "~0s";
        QTest::newRow("59 s") << quint64(59) << "~59s";
        QTest::newRow("60 s") << quint64(60) << "~1m 0s";
        QTest::newRow("3599 s") << quint64(3599) << "~59m 59s";
        QTest::newRow("3600 s") << quint64(3600) << "~1h 0m";
        QTest::newRow("a day and more") << quint64(90061) << "~25h 1m";
    }

    void remainingTime()
    {
        QFETCH(quint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(text::remainingTime(seconds), text);
    }

    // Both countdowns round milliseconds up to whole seconds first, so 1 ms shows 0m 01s and
    // 3599001 ms becomes 3600 s, one hour. Every field after the first has two digits.
    void countdown_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
        // Until a running maintenance ends.
        QTest::newRow("end: 65 s") << "end" << qint64(65000) << "1m 05s";
        QTest::newRow("end: 1 ms rounds up") << "end" << qint64(1) << "0m 01s";
        QTest::newRow("end: just under an hour") << "end" << qint64(3599000) << "59m 59s";
        QTest::newRow("end: rounds up to an hour") << "end" << qint64(3599001) << "1h 00m";
        QTest::newRow("end: 2 h 3 min") << "end" << qint64((2 * 3600 + 3 * 60) * 1000) << "2h 03m";
        QTest::newRow("end: beyond a day") << "end" << qint64(26 * 3600 * 1000) << "26h 00m";
        // Until an upcoming maintenance starts.
        QTest::newRow("start: one day") << "start" << qint64(86400000) << "1d 00h";
        QTest::newRow("start: rounds up to a day") << "start" << qint64(86399001) << "1d 00h";
        QTest::newRow("start: 86 399 000 ms") << "start" << qint64(86399000) << "23h 59m";
        QTest::newRow("start: 3 599 500 ms") << "start" << qint64(3599500) << "1h 00m";
        QTest::newRow("start: 61 s") << "start" << qint64(61000) << "1m 01s";
        QTest::newRow("start: two days five hours") << "start" << qint64((53 * 3600) * 1000) << "2d 05h";
    }

    void countdown()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, milliseconds);
        QFETCH(QString, text);
        QCOMPARE(kind == "end" ? text::maintenanceCountdown(milliseconds)
                               : text::upcomingMaintenanceCountdown(milliseconds),
                 text);
    }

    void maintenanceStart_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        // Monday, 14 December 2026, 14:30 local time: each language's own order
        // and clock, the 12-hour one only where the language uses it.
        QTest::newRow("English") << "en"
                                 << "Mon, Dec 14, 2:30 PM";
        QTest::newRow("German") << "de"
                                << "Mo., 14. Dez., 14:30";
        QTest::newRow("Brazilian Portuguese, quoted words kept") << "pt-BR"
                                                                 << "seg., 14 de dez., 14:30";
        QTest::newRow("Ukrainian") << "uk"
                                   << "пн, 14 груд., 14:30";
        QTest::newRow("Swedish, whose short date starts with the year") << "sv"
                                                                        << "mån, 14 dec., 14:30";
    }

    void maintenanceStart()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QCOMPARE(text::maintenanceStart(QDateTime(QDate(2026, 12, 14), QTime(14, 30)), QLocale(language)), text);
    }

    // A zero total gives fraction 0 rather than dividing by zero. The bar value spans 0 to 10000,
    // so 1/3 gives 3333 and 33 percent.
    void progressScale_data()
    {
        QTest::addColumn<quint64>("done");
        QTest::addColumn<quint64>("total");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("percent");
        QTest::newRow("nothing to do") << quint64(0) << quint64(0) << 0 << 0;
        QTest::newRow("half of 3 GiB") << quint64(1610612736) << quint64(3221225472) << 5000 << 50;
        QTest::newRow("all of 6 GiB") << quint64(6442450944) << quint64(6442450944) << 10000 << 100;
        QTest::newRow("a third") << quint64(1) << quint64(3) << 3333 << 33;
    }

    void progressScale()
    {
        QFETCH(quint64, done);
        QFETCH(quint64, total);
        QFETCH(int, value);
        QFETCH(int, percent);
        // One float fraction feeds both the bar value and the percent, so both checks come from
        // the same ratio.
        const float fraction = text::fraction(done, total);
        QCOMPARE(text::scaledValue(fraction), value);
        QCOMPARE(text::percentage(fraction), percent);
    }
};

// Runs with a core application only, since these formatters need no widgets.
QTEST_GUILESS_MAIN(ProgressTextTest)
#include "tst_progresstext.moc"
