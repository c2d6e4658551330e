// Drives one installation run from the command line: install a package from its
// manifest URL into an empty folder, or update a folder that holds an older
// version (given its manifest). Prints one "name value" line per figure:
//
//   result ok|failed          the run's outcome (exit code 0 or 1)
//   reason <n>                EPackageDownloaderError of the run
//   wall_s <seconds>          from the start of the scan to the end of the run
//   bytes_received <n>        chunk bytes received from the server
//   bytes_written <n>         chunk bytes written into files
//   peak_rss_kb <n>           the process's peak resident memory
//
// Only loopback servers are meant to be given to it.
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/launchersettings.h"
#include "configuration/package.h"
#include "configuration/packageconfigurationreader.h"
#include "installation/packagefiledownloader.h"
#include "installation/packageinstallation.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextStream>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

using namespace korvane::launcher;

namespace {

// Set from --verbose before the message handler is installed; while false, debug and info lines
// from the installation are dropped.
bool g_verbose = false;

// Every message passes when --verbose is given. Otherwise only warnings, critical and fatal
// messages pass. Each is printed as its bare text on one line of standard error, with no category
// or source context.
void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (g_verbose || type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

// Fetches one URL synchronously by running a local event loop until the reply finishes. On a
// network error it stores the reply's error text in error and returns an empty array. The caller
// treats any empty result as failure, so an empty manifest body also stops the run, with error
// left unchanged.
QByteArray download(QNetworkAccessManager& manager, const QUrl& url, QString& error)
{
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // deleteLater only deletes once control returns to an event loop, so the error code and body
    // can still be read below.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        error = reply->errorString();
        return {};
    }
    return reply->readAll();
}

QUrl directoryOf(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveFilename | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// ru_maxrss is the process's peak resident set size, which on Linux is counted in kilobytes, so it
// is printed unchanged as peak_rss_kb.
long peakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Installs or updates one package and prints what it cost."));
    parser.addHelpOption();
    const QCommandLineOption manifestOption(QStringLiteral("manifest"), QStringLiteral("URL of the package manifest."),
                                            QStringLiteral("url"));
    const QCommandLineOption directoryOption(QStringLiteral("dir"), QStringLiteral("Installation folder."),
                                             QStringLiteral("path"));
    const QCommandLineOption installedOption(QStringLiteral("installed-manifest"),
                                             QStringLiteral("Manifest of the version in the folder (update)."),
                                             QStringLiteral("file"));
    const QCommandLineOption settingsOption(
        QStringLiteral("settings"), QStringLiteral("A launchersettings.ini to use instead of the built-in one."),
        QStringLiteral("file"));
    const QCommandLineOption fullScanOption(
        QStringLiteral("full-scan"), QStringLiteral("Read every installed file instead of trusting its manifest."));
    const QCommandLineOption verifyOption(QStringLiteral("verify"), QStringLiteral("Verify the package afterwards."));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"), QStringLiteral("Print the run's log."));
    parser.addOptions({manifestOption, directoryOption, installedOption, settingsOption, fullScanOption, verifyOption,
                       verboseOption});
    parser.process(application);
    // Exit code 2 marks a usage or setup problem, kept apart from 1, which reports a failed
    // installation.
    if (!parser.isSet(manifestOption) || !parser.isSet(directoryOption)) {
        std::fprintf(stderr, "--manifest and --dir are required\n");
        return 2;
    }
    g_verbose = parser.isSet(verboseOption);
    qInstallMessageHandler(messageHandler);

    // The settings are read from beside the (given) executable path.
    const QString executablePath =
        parser.isSet(settingsOption) ? QFileInfo(parser.value(settingsOption)).absolutePath() + "/bench" : QString();
    // The filesystem helper is handed the made-up path "<settings folder>/bench" as its
    // executable, so the settings file beside it must bear exactly this name to be found.
    if (parser.isSet(settingsOption) && QFileInfo(parser.value(settingsOption)).fileName() != "launchersettings.ini") {
        std::fprintf(stderr, "--settings must name a file called launchersettings.ini\n");
        return 2;
    }
    // When --settings is absent the path is empty, the case the option's help calls the built-in
    // settings.
    auto filesystem = std::make_shared<TLauncherFilesystemHelper>(executablePath);
    auto networkAccessManager = std::make_shared<QNetworkAccessManager>();

    const QUrl manifestUrl(parser.value(manifestOption));
    QString error;
    const QByteArray manifestBytes = download(*networkAccessManager, manifestUrl, error);
    if (manifestBytes.isEmpty()) {
        std::fprintf(stderr, "could not fetch the manifest: %s\n", qPrintable(error));
        return 2;
    }
    // Both base URLs are the manifest's folder, so the package's files are addressed relative to
    // where the manifest was fetched from.
    const TPackageConfigurationReader target(manifestBytes, QByteArray(), directoryOf(manifestUrl),
                                             directoryOf(manifestUrl));
    // Left default-constructed when --installed-manifest is absent, which is the
    // install-into-an-empty-folder case.
    TPackageConfigurationReader installed;
    const QDir directory(parser.value(directoryOption));
    if (parser.isSet(installedOption)) {
        QFile file(parser.value(installedOption));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "could not read %s\n", qPrintable(file.fileName()));
            return 2;
        }
        // The installed manifest is based on the installation folder as a file URL. The trailing
        // slash keeps relative paths inside the folder: without it, resolving would replace the
        // folder's last segment.
        const QUrl base = QUrl::fromLocalFile(directory.absolutePath() + "/");
        installed = TPackageConfigurationReader(file.readAll(), QByteArray(), base, base);
    }
    if (!target.initializedSuccessfully()) {
        std::fprintf(stderr, "the manifest could not be read\n");
        return 2;
    }

    auto package = std::make_shared<TPackage>(0, QJsonObject{{"name", "bench"}}, QUrl());
    TPackageInstallation installation(package, networkAccessManager, filesystem);
    installation.setInstallationBaseDirectory(directory);

    QElapsedTimer clock;
    // Starts as failed and is only set by the two finish handlers, so a disk failure or any other
    // quit reports "failed".
    int exitCode = 1;
    // With --verify, a successful download chains into verification and the run ends at
    // verificationFinished instead. A failed download is reported straight away and never
    // verified.
    QObject::connect(&installation, &TPackageInstallation::downloadFinished, &application, [&] {
        if (installation.isInstalledWithoutError() && parser.isSet(verifyOption)) {
            installation.verify(target, true);
            return;
        }
        exitCode = installation.isInstalledWithoutError() ? 0 : 1;
        application.quit();
    });
    QObject::connect(&installation, &TPackageInstallation::verificationFinished, &application, [&] {
        exitCode = installation.isInstalledWithoutError() ? 0 : 1;
        application.quit();
    });
    // Quits without touching exitCode, so a disk failure ends the run as failed with exit code 1.
    QObject::connect(&installation, &TPackageInstallation::diskAccessFailed, &application, [&](const QString& message) {
        std::fprintf(stderr, "disk access failed: %s\n", qPrintable(message));
        application.quit();
    });

    clock.start();
    // The last argument is true unless --full-scan is given: per the option's help, installed
    // files are then trusted by their manifest instead of being read.
    installation.startScan(installed, target, !parser.isSet(fullScanOption));
    application.exec();
    // Wall time covers the scan, the download and, with --verify, the verification.
    const double wallSeconds = double(clock.nsecsElapsed()) / 1e9;

    // The downloader's counters are read after the event loop ends, so they hold the run's totals.
    TPackageFileDownloader* downloader = installation.downloader();
    QTextStream out(stdout);
    out << "result " << (exitCode == 0 ? "ok" : "failed") << "\n"
        << "reason " << static_cast<int>(installation.installationErrorReason()) << "\n"
        << "wall_s " << QString::number(wallSeconds, 'f', 3) << "\n"
        << "bytes_received " << downloader->downloadSizeInBytes() << "\n"
        << "bytes_written " << downloader->writtenSizeInBytes() << "\n"
        << "peak_rss_kb " << peakResidentKilobytes() << "\n";
    return exitCode;
}
