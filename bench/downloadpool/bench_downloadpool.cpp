// Fetches a set of large files from a local nginx through TDownloadPool and,
// in the same run, with curl's parallel mode, and prints throughput and peak
// memory. nginx is started on 127.0.0.1 on a free port with its own config in a
// temporary folder and stopped at the end.
//
//   bench_downloadpool [--files 64] [--mib 8] [--concurrency 10] [--rounds 3]

#include "shared/downloadpool.h"
#include "shared/launcherutils.h"
#include "shared/qnetworkaccessmanagerwrapper.h"

#include "nginxserver.h"
#include "quietlog.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

// Lines written with Qt::endl flush the stream, so each round's figures appear as soon as they are
// printed.
QTextStream out(stdout);

// On Linux ru_maxrss is in KiB and is the process's high-water mark since it started, so it never
// goes down.
qint64 peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The current resident size in KiB, or -1 if the status file cannot be read. mid(6) skips the
// "VmRSS:" prefix.
qint64 currentRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// Names are zero-padded to three digits, e.g. file007.bin. The generator refills the 1 MiB block
// before each write, so files and blocks all differ, and the last write of a file is cut to what
// is left, e.g. 8 MiB takes eight full blocks.
bool writeFiles(const QString& root, int count, qint64 size)
{
    std::mt19937_64 random(12345);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        QFile file(QStringLiteral("%1/file%2.bin").arg(root).arg(i, 3, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
        for (qint64 written = 0; written < size; written += block.size()) {
            auto* words = reinterpret_cast<quint64*>(block.data());
            for (qsizetype w = 0; w < block.size() / 8; ++w) {
                words[w] = random();
            }
            file.write(block.constData(), std::min<qint64>(block.size(), size - written));
        }
    }
    return true;
}

// bytes sums the payloads of successful downloads, so a complete round must reach files * size.
struct PoolRun
{
    double seconds = 0;
    qint64 bytes = 0;
    int failures = 0;
};

PoolRun runPool(const QList<QUrl>& urls, int concurrency)
{
    auto manager = std::make_shared<QNetworkAccessManager>();
    shared::TDownloadPool pool(concurrency, std::make_shared<shared::QNetworkAccessManagerWrapper>(manager));
    PoolRun run;
    // outstanding counts down on both success and failure, and the event loop quits when it
    // reaches zero.
    int outstanding = static_cast<int>(urls.size());
    QEventLoop loop;
    QObject::connect(&pool, &shared::TDownloadPool::success, [&](const QUrl&, const QByteArray& data) {
        run.bytes += data.size();
        if (--outstanding == 0) {
            loop.quit();
        }
    });
    QObject::connect(&pool, &shared::TDownloadPool::failed,
                     [&](const QUrl& url, QNetworkReply::NetworkError, const QString& text) {
                         out << "pool failure: " << url.toString() << ": " << text << Qt::endl;
                         ++run.failures;
                         if (--outstanding == 0) {
                             loop.quit();
                         }
                     });
    QElapsedTimer timer;
    timer.start();
    for (const QUrl& url : urls) {
        pool.Submit(url, 0, shared::TMilliseconds(60000));
    }
    loop.exec();
    run.seconds = timer.nsecsElapsed() / 1e9;
    return run;
}

// Qt's access manager alone with the same concurrency: what the pool adds on top.
double runPlainQt(const QList<QUrl>& urls, int concurrency)
{
    // Keeps at most concurrency requests in flight by starting the next one each time a reply
    // finishes. The std::function lets the lambda refer to itself through the capture by
    // reference.
    QNetworkAccessManager manager;
    QEventLoop loop;
    qsizetype next = 0;
    int outstanding = static_cast<int>(urls.size());
    std::function<void()> startNext = [&] {
        if (next >= urls.size()) {
            return;
        }
        QNetworkReply* reply = manager.get(QNetworkRequest(urls.at(next++)));
        QObject::connect(reply, &QNetworkReply::finished, [&, reply] {
            // The body is read and dropped, and the reply is released through deleteLater from
            // inside its own signal.
            reply->readAll();
            reply->deleteLater();
            startNext();
            if (--outstanding == 0) {
                loop.quit();
            }
        });
    };
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < concurrency; ++i) {
        startNext();
    }
    loop.exec();
    return timer.nsecsElapsed() / 1e9;
}

double runCurl(const QList<QUrl>& urls, int concurrency)
{
    // Each URL gets its own --output /dev/null, and --fail turns HTTP errors into a non-zero exit
    // code.
    QStringList arguments{QStringLiteral("--silent"),     QStringLiteral("--no-progress-meter"),
                          QStringLiteral("--show-error"), QStringLiteral("--fail"),
                          QStringLiteral("--parallel"),   QStringLiteral("--parallel-max"),
                          QString::number(concurrency)};
    for (const QUrl& url : urls) {
        arguments << QStringLiteral("--output") << QStringLiteral("/dev/null") << url.toString();
    }
    QProcess curl;
    // curl's own output and errors go straight to the console. A run over 600,000 ms = 10 minutes,
    // or a non-zero exit, gives -1, which main treats as an incomplete round.
    curl.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer timer;
    timer.start();
    curl.start(QStringLiteral("curl"), arguments);
    if (!curl.waitForFinished(600000) || curl.exitCode() != 0) {
        out << "curl failed with exit code " << curl.exitCode() << Qt::endl;
        return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

// at() throws on an empty vector. rounds is at least 1, so every vector passed here has a value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    // The message handler is installed before the application object is created.
    korvane::bench::installQuietMessageHandler();
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("files"), QStringLiteral("Number of files."), QStringLiteral("n"), QStringLiteral("64")});
    parser.addOption(
        {QStringLiteral("mib"), QStringLiteral("Size of each file in MiB."), QStringLiteral("n"), QStringLiteral("8")});
    parser.addOption({QStringLiteral("concurrency"), QStringLiteral("Concurrent downloads."), QStringLiteral("n"),
                      QStringLiteral("10")});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("Rounds of pool and curl."), QStringLiteral("n"),
                      QStringLiteral("3")});
    parser.addHelpOption();
    parser.process(application);
    const int files = parser.value(QStringLiteral("files")).toInt();
    // MiB are turned into bytes, e.g. the default 8 gives 8,388,608. rounds is raised to at least
    // 1.
    const qint64 size = parser.value(QStringLiteral("mib")).toLongLong() * 1024 * 1024;
    const int concurrency = parser.value(QStringLiteral("concurrency")).toInt();
    const int rounds = std::max(1, parser.value(QStringLiteral("rounds")).toInt());

    // Exit code 2 means the setup could not be prepared and exit code 1 means a round was
    // incomplete.
    if (!korvane::test::TNginxServer::available()) {
        out << "nginx is missing (scripts/setup.sh installs nginx-light)" << Qt::endl;
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid() || !writeFiles(dir.path(), files, size)) {
        out << "could not prepare the files" << Qt::endl;
        return 2;
    }
    korvane::test::TNginxServer nginx;
    if (!nginx.start(dir.path(), 2)) {
        out << "nginx did not start" << Qt::endl;
        return 2;
    }
    QList<QUrl> urls;
    for (int i = 0; i < files; ++i) {
        // The URL paths follow the same zero-padded names that writeFiles used.
        urls.append(nginx.url(QStringLiteral("/file%1.bin").arg(i, 3, 10, QLatin1Char('0'))));
    }
    shared::TLauncherUtils::setIpV4Mode(false);

    out << "files: " << files << " x " << size / (1024 * 1024) << " MiB, concurrency " << concurrency << ", rounds "
        << rounds << Qt::endl;
    // The base figures are read before any download, so they show the process before it holds any
    // network buffers.
    const qint64 baseRss = currentRssKiB();
    const qint64 basePeak = peakRssKiB();
    const double totalMiB = static_cast<double>(files) * size / (1024.0 * 1024.0);
    std::vector<double> poolTimes;
    std::vector<double> curlTimes;
    std::vector<double> ratios;
    qint64 poolPeak = 0;
    for (int round = 1; round <= rounds; ++round) {
        // Alternating curl's turn evens out what the other runs on the machine
        // cost; the pool goes first in round 1 so its peak memory is its own.
        double curl = round % 2 == 0 ? runCurl(urls, concurrency) : 0;
        const PoolRun pool = runPool(urls, concurrency);
        if (round == 1) {
            // The peak is read right after round 1's pool run, before the plain Qt run, so it
            // covers process start and the pool. curl runs as a child process and does not count
            // in this figure.
            poolPeak = peakRssKiB();
        }
        const double plainQt = runPlainQt(urls, concurrency);
        if (round % 2 != 0) {
            curl = runCurl(urls, concurrency);
        }
        // Every byte must arrive, e.g. 64 files of 8 MiB give 536,870,912 bytes.
        if (pool.failures > 0 || pool.bytes != files * size || curl < 0) {
            out << "round " << round << " incomplete" << Qt::endl;
            return 1;
        }
        poolTimes.push_back(pool.seconds);
        curlTimes.push_back(curl);
        // curl time over pool time equals pool throughput over curl throughput, e.g. curl 2.0 s
        // against pool 2.5 s gives 80 %.
        ratios.push_back(curl / pool.seconds);
        out << QStringLiteral("round %1: pool %2 MiB/s, curl %3 MiB/s, ratio %4 % (Qt alone %5 MiB/s)")
                   .arg(round)
                   .arg(totalMiB / pool.seconds, 0, 'f', 0)
                   .arg(totalMiB / curl, 0, 'f', 0)
                   .arg(100.0 * curl / pool.seconds, 0, 'f', 1)
                   .arg(totalMiB / plainQt, 0, 'f', 0)
            << Qt::endl;
    }
    // Throughput uses the median times, while the printed ratio is the median of each round's own
    // ratio, so the two can differ.
    const double poolThroughput = totalMiB / median(poolTimes);
    const double curlThroughput = totalMiB / median(curlTimes);
    const qint64 peak = poolPeak;
    out << QStringLiteral("median: pool %1 MiB/s, curl %2 MiB/s, median of round ratios %3 % (goal >= 80 %)")
               .arg(poolThroughput, 0, 'f', 0)
               .arg(curlThroughput, 0, 'f', 0)
               .arg(100.0 * median(ratios), 0, 'f', 1)
        << Qt::endl;
    // The memory goal is 16 MiB per concurrent download, e.g. 160 MiB at concurrency 10, measured
    // against the resident size before the first round.
    out << QStringLiteral(
               "memory: base %1 MiB (peak before %2 MiB), peak %3 MiB, peak above base %4 MiB (goal < %5 MiB)")
               .arg(baseRss / 1024.0, 0, 'f', 1)
               .arg(basePeak / 1024.0, 0, 'f', 1)
               .arg(peak / 1024.0, 0, 'f', 1)
               .arg((peak - baseRss) / 1024.0, 0, 'f', 1)
               .arg(concurrency * 16)
        << Qt::endl;
    return 0;
}
