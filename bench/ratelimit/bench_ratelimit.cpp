// How closely the bandwidth limit holds: fetches chunk-sized and larger files
// from a local nginx on 127.0.0.1 through one TDownloadPool whose transfers all
// share a TBandwidthLimiter, samples the bytes every 100 ms and prints the rate
// over the whole transfer and over the fastest and slowest 5-second windows,
// both as the launcher took the bytes in (through the limiter) and as they came
// off the network (Qt's received counts). aria2c with its overall limit over the
// same files and concurrency is the peer.
//
//   bench_ratelimit [--rate 2000000] [--small 160] [--large 12] [--concurrency 8]

#include "shared/bandwidthlimiter.h"
#include "shared/downloadpool.h"
#include "shared/qnetworkaccessmanagerwrapper.h"

#include "nginxserver.h"
#include "quietlog.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

// One stream on standard output for all reports; Qt::endl flushes each line so progress shows
// while aria2c runs.
QTextStream out(stdout);

// Samples every 100 ms; a 5 s window therefore spans 50 samples.
constexpr int SAMPLE_MS = 100;
constexpr int WINDOW_MS = 5000;

// Fills a file of the given size with bytes drawn from the shared seeded generator, keeping the
// low byte of each draw. Returns false when the file cannot be opened or fewer than size bytes are
// written.
bool writeFile(const QString& path, qint64 size, std::mt19937_64& random)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(random());
    }
    return file.write(bytes) == size;
}

// A cumulative snapshot taken ms milliseconds after the clock started.
struct TSample
{
    qint64 ms;
    qint64 passed; // through the limiter
    qint64 received; // off the network
};

// The highest and lowest bytes-per-second rate found over all 5 s windows.
struct TWindowRates
{
    double fastest = 0;
    double slowest = 0;
};

// Bytes per second over every 5 s window that the samples cover.
TWindowRates windowRates(const std::vector<TSample>& samples, qint64 TSample::*field)
{
    // slowest starts at a huge sentinel so the first window replaces it. With 50 or fewer samples
    // no window exists, and the check below turns the leftover sentinel into 0.
    TWindowRates rates{0, 1e300};
    const int span = WINDOW_MS / SAMPLE_MS;
    // Windows slide one sample at a time. With 120 samples, end runs from 50 to 119, giving 70
    // windows that each run from samples[end-50] to samples[end].
    for (size_t end = size_t(span); end < samples.size(); ++end) {
        const TSample& from = samples[end - size_t(span)];
        const TSample& to = samples[end];
        // The rate divides by the real elapsed milliseconds rather than the nominal 5000, because
        // timer ticks drift. For example, 10,000,000 bytes over 5,000 ms gives 2,000,000 B/s.
        const double rate = double(to.*field - from.*field) * 1000.0 / double(to.ms - from.ms);
        rates.fastest = std::max(rates.fastest, rate);
        rates.slowest = std::min(rates.slowest, rate);
    }
    if (rates.slowest > 1e299) {
        rates.slowest = 0;
    }
    return rates;
}

// The rate as a multiple of the limit, to four decimals; for example, 2,100,000 B/s against
// 2,000,000 gives 1.0500.
QString ratio(double rate, qint64 limit)
{
    return QString::number(rate / double(limit), 'f', 4);
}

} // namespace

int main(int argc, char** argv)
{
    korvane::bench::installQuietMessageHandler();
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"rate", "Limit in bytes per second.", "n", "2000000"});
    parser.addOption({"small", "Files of 64 KiB (chunk-sized).", "n", "160"});
    parser.addOption({"large", "Files of 2 MiB.", "n", "12"});
    parser.addOption({"concurrency", "Concurrent downloads.", "n", "8"});
    parser.addHelpOption();
    parser.process(application);
    const qint64 limit = parser.value("rate").toLongLong();
    const int small = parser.value("small").toInt();
    const int large = parser.value("large").toInt();
    const int concurrency = parser.value("concurrency").toInt();

    if (!korvane::test::TNginxServer::available()) {
        out << "nginx is missing (scripts/setup.sh installs nginx-light)" << Qt::endl;
        return 2;
    }
    QTemporaryDir root;
    // A fixed seed gives the same file contents on every run with the same counts.
    std::mt19937_64 random(2024);
    QList<QUrl> urls;
    korvane::test::TNginxServer nginx;
    qint64 totalBytes = 0;
    // Small and large files interleaved, as chunks of different files are.
    QStringList names;
    // Files are written alternately while both kinds last. With 160 small and 12 large files the
    // order is s0, l0, … s11, l11, then s12 to s159, and the URLs are submitted in this order.
    for (int i = 0; i < std::max(small, large); ++i) {
        for (const auto& [count, size, prefix] :
             {std::tuple{small, qint64(64 * 1024), "s"}, std::tuple{large, qint64(2 * 1024 * 1024), "l"}}) {
            if (i < count) {
                const QString name = QStringLiteral("%1%2.bin").arg(prefix).arg(i);
                if (!writeFile(root.path() + "/" + name, size, random)) {
                    out << "cannot write the files" << Qt::endl;
                    return 2;
                }
                names << name;
                totalBytes += size;
            }
        }
    }
    if (!nginx.start(root.path(), 2)) {
        out << "nginx did not start" << Qt::endl;
        return 2;
    }
    for (const QString& name : names) {
        urls << nginx.url("/" + name);
    }
    out << "files: " << small << " x 64 KiB + " << large << " x 2 MiB = " << totalBytes << " bytes, limit " << limit
        << " B/s, " << concurrency << " concurrent downloads" << Qt::endl;

    // The launcher's way: one pool, one limiter for all transfers.
    auto manager = std::make_shared<QNetworkAccessManager>();
    // The pool runs at most the given number of transfers at once; every transfer goes through the
    // single limiter set on it below.
    shared::TDownloadPool pool(concurrency, std::make_shared<shared::QNetworkAccessManagerWrapper>(manager));
    auto limiter = std::make_shared<shared::TBandwidthLimiter>();
    limiter->setBytesPerSecond(limit);
    pool.setBandwidthLimiter(limiter);
    // The latest byte count per URL. progress overwrites it, and success replaces it with the
    // final data size.
    QMap<QUrl, qint64> received;
    QObject::connect(&pool, &shared::TDownloadPool::progress,
                     [&](const QUrl& url, qint64 bytes) { received[url] = bytes; });
    // Counts down once per success or failure; the event loop quits when the last transfer has
    // ended either way.
    int outstanding = int(urls.size());
    int failures = 0;
    QEventLoop loop;
    const auto oneDone = [&] {
        if (--outstanding == 0) {
            loop.quit();
        }
    };
    QObject::connect(&pool, &shared::TDownloadPool::success, [&](const QUrl& url, const QByteArray& data) {
        received[url] = data.size();
        oneDone();
    });
    QObject::connect(&pool, &shared::TDownloadPool::failed,
                     [&](const QUrl& url, QNetworkReply::NetworkError, const QString& text) {
                         out << "failure: " << url.toString() << ": " << text << Qt::endl;
                         ++failures;
                         oneDone();
                     });
    std::vector<TSample> samples;
    QElapsedTimer clock;
    // Sums the per-URL network counts and reads the limiter's running total, both stamped with the
    // same clock reading.
    const auto sample = [&] {
        qint64 network = 0;
        for (const qint64 bytes : received) {
            network += bytes;
        }
        samples.push_back({clock.elapsed(), limiter->bytesPassed(), network});
    };
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    sampler.setInterval(SAMPLE_MS);
    QObject::connect(&sampler, &QTimer::timeout, sample);
    clock.start();
    // A first sample near 0 ms is the baseline for the first window.
    sample();
    sampler.start();
    for (const QUrl& url : urls) {
        pool.Submit(url, 0, shared::TMilliseconds(60000));
    }
    loop.exec();
    sampler.stop();
    // A last sample after the loop ends, so samples.back() holds the totals and the end time.
    sample();
    // The overall rates divide by the last sample's time rather than a separate clock, so they
    // match the windows' time base.
    const double seconds = double(samples.back().ms) / 1000.0;

    const double overall = double(samples.back().passed) / seconds;
    const double overallNetwork = double(samples.back().received) / seconds;
    // The member pointer picks which counter of each sample the windows are measured on.
    const TWindowRates passed = windowRates(samples, &TSample::passed);
    const TWindowRates network = windowRates(samples, &TSample::received);
    out << "launcher: " << samples.back().passed << " bytes in " << QString::number(seconds, 'f', 2) << " s, "
        << failures << " failures" << Qt::endl;
    out << "  taken in (limiter):   overall " << qint64(overall) << " B/s (x" << ratio(overall, limit)
        << "), 5 s windows fastest " << qint64(passed.fastest) << " (x" << ratio(passed.fastest, limit) << "), slowest "
        << qint64(passed.slowest) << " (x" << ratio(passed.slowest, limit) << ")" << Qt::endl;
    out << "  off the network (Qt): overall " << qint64(overallNetwork) << " B/s (x" << ratio(overallNetwork, limit)
        << "), 5 s windows fastest " << qint64(network.fastest) << " (x" << ratio(network.fastest, limit)
        << "), slowest " << qint64(network.slowest) << " (x" << ratio(network.slowest, limit) << ")" << Qt::endl;

    // The peer: aria2c with its overall limit (one limit over all its
    // connections, as ours), over the same files with the same concurrency.
    QTemporaryDir peerFolder;
    // aria2c's input file lists one URL per line.
    QFile list(peerFolder.path() + "/urls.txt");
    if (list.open(QIODevice::WriteOnly)) {
        for (const QUrl& url : urls) {
            list.write(url.toEncoded() + "\n");
        }
        list.close();
    }
    QProcess aria;
    // Forwarded channels let aria2c's own messages reach the terminal directly.
    aria.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer ariaClock;
    // aria2c's time includes starting the process, which the launcher's figures do not.
    ariaClock.start();
    aria.start("aria2c",
               {"--quiet", "--allow-overwrite=true", "--auto-file-renaming=false",
                "--max-overall-download-limit=" + QString::number(limit), "-j", QString::number(concurrency), "-d",
                peerFolder.path() + "/out", "-i", list.fileName()});
    // Waits up to 600 s. aria2c's rate is computed from the known total of the files, not from
    // anything it reports.
    if (aria.waitForFinished(600000) && aria.exitStatus() == QProcess::NormalExit && aria.exitCode() == 0) {
        const double ariaSeconds = double(ariaClock.elapsed()) / 1000.0;
        const double ariaRate = double(totalBytes) / ariaSeconds;
        out << "aria2c --max-overall-download-limit: " << totalBytes << " bytes in "
            << QString::number(ariaSeconds, 'f', 2) << " s, overall " << qint64(ariaRate) << " B/s (x"
            << ratio(ariaRate, limit) << ")" << Qt::endl;
    } else {
        out << "aria2c failed or is missing (scripts/setup.sh installs aria2)" << Qt::endl;
    }
    // Only the launcher's own failures set the exit code; aria2c's outcome is just printed.
    return failures == 0 ? 0 : 1;
}
