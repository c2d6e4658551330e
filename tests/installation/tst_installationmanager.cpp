/*
 * Tests the installation manager end to end against a local chunk server. Each test builds a
 * TManagerFixture over a temporary folder, attaches manifests made from a TServedPackage, creates
 * the manager, then follows its signals through the fixture's QSignalSpy members. The marker files
 * (package.json for a full install, partial-package.json for a partial one, assets.json, their
 * .sig copies and a per-package lock) decide the reported status. Tests write, cut, sign or
 * replace these markers with FIFOs and links before the manager is created or statuses are
 * refreshed. Two filesystem helper subclasses inject a cut-off write and a failed deletion. Spies
 * exist only from createManager on, so requests must follow it.
 */
#include "downloadfixture.h"

#include "configuration/launcherconfigurationreader.h"
#include "configuration/package.h"
#include "installation/installationmanager.h"
#include "installation/packageinstallation.h"
#include "localmachine.h"
#include "packagetree.h"
#include "shared/releasesignature.h"

#include <QDirIterator>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvane::launcher;
using namespace korvane::test;

namespace {

// Records the funnel steps the manager reports.
class TFunnelRecorder
{
public:
    // The lambda writes into this recorder. The connection lives only as long as m_receiver, so a
    // recorder that goes out of scope before the manager leaves no call into freed memory.
    explicit TFunnelRecorder(TInstallationManager& manager)
    {
        QObject::connect(&manager, &TInstallationManager::funnelStepReached, &m_receiver,
                         [this](const QString& step, const QString& firstTimeKey) {
                             // Steps and keys are appended together, so index i of both lists
                             // belongs to the same emission.
                             steps << step;
                             keys << firstTimeKey;
                         });
    }
    QStringList steps;
    QStringList keys;

private:
    QObject m_receiver; // ends the connection with the recorder
};

// One entry of the launcher configuration, with a single build for the local operating system and
// architecture. That build is the one attach() finds through
// findBuildMatchingLocalArchitectureAndOS. `automatic` becomes installautomatically, which the
// auto-install test relies on.
QJsonObject packageJson(const QString& name, const QString& directory, bool automatic = false)
{
    const QJsonObject build{
        {"os", localOperatingSystemName()}, {"architecture", localArchitectureName()}, {"url", name + "/package.json"}};
    return QJsonObject{{"name", name},
                       {"directoryname", directory},
                       {"installautomatically", automatic},
                       {"builds", QJsonArray{build}}};
}

// Each block gets its own seed, seed*100+i, so blocks differ between seeds as long as count stays
// under 100. For example, pieces(1,2)+pieces(2,1) shares its first two blocks with pieces(1,3) and
// differs only in the third.
QList<QByteArray> pieces(quint32 seed, int count, int size = 3000)
{
    QList<QByteArray> result;
    for (int i = 0; i < count; ++i) {
        result.append(compressibleBytes(size, seed * 100 + quint32(i)));
    }
    return result;
}

// Package manifests built from served packages, with an optional asset manifest.
TPackageConfigurationReader manifest(const TServedPackage& served, const QString& version,
                                     const QByteArray& assets = QByteArray())
{
    // The served reader is rebuilt with the same package JSON and base URLs but the given asset
    // bytes. With the default, it carries no asset manifest.
    const TPackageConfigurationReader plain = served.reader(version);
    return TPackageConfigurationReader(plain.rawPackageJsonData(), assets, plain.packageBaseUrl(),
                                       plain.assetBaseUrl());
}

// Every file and folder below root with its size, to see that nothing changed.
QStringList entriesBelow(const QString& root)
{
    QStringList entries;
    // Hidden and system entries are included, so a FIFO or dot-file written anywhere still shows
    // up in the comparison.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Folders are listed too, with the size QFileInfo reports for them.
        entries << QDir(root).relativeFilePath(path) + " " + QString::number(it.fileInfo().size());
    }
    // Sorted, so two snapshots compare equal regardless of iteration order.
    entries.sort();
    return entries;
}

QByteArray manifestWithExecutable(const QString& executable)
{
    // A minimal manifest that carries only a version, the executable under test and one parameter,
    // which the executable test checks is passed through unchanged.
    return QJsonDocument(
               QJsonObject{{"version", "1"}, {"executable", executable}, {"parameters", QJsonArray{"-windowed"}}})
        .toJson();
}

// The run settings of the other installation tests plus the launcher's places
// and marker names; the data folder is data/ below folder.
template <typename THelper = TLauncherFilesystemHelper>
std::shared_ptr<THelper> makeManagerFilesystem(const QString& folder, const TTestSettings& settings = {})
{
    // The test settings are written first; the launcher's own sections are then appended to the
    // same launchersettings.ini.
    makeFilesystem<THelper>(folder + "/launcher", settings);
    QFile file(folder + "/launcher/launchersettings.ini");
    // Append keeps what makeFilesystem wrote and adds the package folder and marker file names
    // after it.
    file.open(QIODevice::Append);
    file.write("[DIRECTORIES]\npackages=packages\nsettingsTarget=Client_Data/Settings\n"
               "[FILES]\npackageFile=package.json\npartialPackageFile=partial-package.json\n"
               "assetFile=assets.json\naccountGroupFile=accountgroup.json\n");
    file.close();
    // The helper is given the path of an executable named launcher inside the launcher folder, so
    // it finds the settings beside it.
    auto filesystem = std::make_shared<THelper>(folder + "/launcher/launcher");
    // Packages then land in data/packages, which is the path packagesPath() assumes.
    filesystem->setWritableBaseDirectory(folder + "/data");
    return filesystem;
}

// A launcher configuration in a temporary folder: settings beside a fake
// executable, the data folder under data/, the manager over it.
struct TManagerFixture
{
    // folder is declared before filesystem, so the temporary directory exists before
    // makeManagerFilesystem writes into it.
    explicit TManagerFixture(const QList<QJsonObject>& packages, const TTestSettings& settings = {})
    {
        filesystem = makeManagerFilesystem(folder.path(), settings);
        QJsonArray array;
        for (const QJsonObject& package : packages) {
            array.append(package);
        }
        // The configuration is parsed from JSON built here, not fetched. The base URL points at
        // port 1 on the loopback address.
        configuration = std::make_shared<TLauncherConfigurationReader>(
            QJsonDocument(QJsonObject{{"packages", array}}).toJson(), QUrl("http://127.0.0.1:1/"));
    }

    std::shared_ptr<TPackage> package(int index) const { return configuration->packages().at(size_t(index)); }

    // Replaces the manifest of the package's local build with a copy of reader. A manager that
    // already exists sees the change only after refreshPackageStatuses, as markers_throughUpdate
    // does.
    void attach(int index, const TPackageConfigurationReader& reader) const
    {
        package(index)->findBuildMatchingLocalArchitectureAndOS()->setPackageConfiguration(
            std::make_unique<TPackageConfigurationReader>(reader));
    }

    // Each call replaces the manager and every spy, so counts start again from zero for the new
    // manager. succeeded is not cleared and keeps growing across managers.
    void createManager()
    {
        manager = std::make_unique<TInstallationManager>(configuration, networkAccessManager, filesystem);
        // The spies are created before any request is made, so no emission of the new manager is
        // missed.
        started = std::make_unique<QSignalSpy>(manager.get(), &TInstallationManager::installationOrUpdateStarted);
        finished = std::make_unique<QSignalSpy>(manager.get(), &TInstallationManager::installationOrUpdateFinished);
        allFinished = std::make_unique<QSignalSpy>(manager.get(), &TInstallationManager::allStartedUpdatesFinished);
        diskAccessFailed = std::make_unique<QSignalSpy>(manager.get(), &TInstallationManager::diskAccessFailed);
        // The lambda uses the manager as its context, so the connection ends when createManager
        // replaces that manager.
        QObject::connect(manager.get(), &TInstallationManager::installationOrUpdateFinished, manager.get(),
                         [this](const TPackageInstallation& run) { succeeded << run.isInstalledWithoutError(); });
    }

    // Spy counts are cumulative per manager, so waitUntilAllFinished(2) waits for a second batch
    // of runs. Any disk access failure ends the wait early instead of running into the 30-second
    // timeout. Returns false on timeout.
    bool waitUntilAllFinished(int count = 1) const
    {
        return QTest::qWaitFor([&] { return allFinished->count() >= count || diskAccessFailed->count() > 0; }, 30000);
    }

    QString packagesPath() const { return folder.path() + "/data/packages"; }
    // directoryName() is joined as it stands, with no checks. unsafeDirectoryName applies
    // cleanPath itself to see where such a join would reach.
    QString directory(int index) const { return packagesPath() + "/" + package(index)->directoryName(); }
    QString file(int index, const QString& name) const { return directory(index) + "/" + name; }

    QTemporaryDir folder;
    std::shared_ptr<TLauncherFilesystemHelper> filesystem;
    std::shared_ptr<TLauncherConfigurationReader> configuration;
    // Shared with the manager, which receives the same pointer in createManager.
    std::shared_ptr<QNetworkAccessManager> networkAccessManager = std::make_shared<QNetworkAccessManager>();
    std::unique_ptr<TInstallationManager> manager;
    std::unique_ptr<QSignalSpy> started, finished, allFinished, diskAccessFailed;
    // One entry per installationOrUpdateFinished, in order of emission, for every manager this
    // fixture has created.
    QList<bool> succeeded;
};

// Writing the partial marker is cut off half-way once armed, as by a crash.
class TCrashingMarkerFilesystem : public TLauncherFilesystemHelper
{
public:
    using TLauncherFilesystemHelper::TLauncherFilesystemHelper;
    // Matching is by substring, so a temporary file named after the partial marker is cut off as
    // well. When armed, half of the data is written, then the call throws the way a failed write
    // would.
    void writeBinaryFileWithPath(const QString& path, const QByteArray& data) const override
    {
        if (armed && path.contains("partial-package.json")) {
            TLauncherFilesystemHelper::writeBinaryFileWithPath(path, data.left(data.size() / 2));
            throw std::runtime_error("Could not write all data to disk.");
        }
        TLauncherFilesystemHelper::writeBinaryFileWithPath(path, data);
    }
    // Mutable because the overridden method is const. Tests arm it only after the first install,
    // so that install completes normally.
    mutable bool armed = false;
};

// Deleting a file of one of the given names fails, as for a file another
// program holds (the tests run as root, whom permission bits never stop).
class TUndeletableFilesystem : public TLauncherFilesystemHelper
{
public:
    using TLauncherFilesystemHelper::TLauncherFilesystemHelper;
    // Only the file name is compared, so a listed name fails in any folder of the package.
    void deleteFileWithPath(const QString& path) const override
    {
        if (undeletable.contains(QFileInfo(path).fileName())) {
            throw std::runtime_error(("Failed to delete file " + path).toStdString());
        }
        TLauncherFilesystemHelper::deleteFileWithPath(path);
    }
    QStringList undeletable;
};

} // namespace

class TestInstallationManager : public QObject
{
    Q_OBJECT

private slots:
    void statusRule_data();
    void statusRule();
    void markers_throughUpdate_data();
    void markers_throughUpdate();
    void markerWriteCutOff_leavesTheOldMarkerWhole();
    void failedVerification_leavesPartialThenRepairs();
    void verificationWithUnreadableMarker_checksTheCurrentManifest_data();
    void verificationWithUnreadableMarker_checksTheCurrentManifest();
    void milestones_sentOnceEachInOrder();
    void runs_secondRequestIgnoredOtherPackageInParallel();
    void autoInstall_firstAutomaticPackageBecomesTheOnlyDefault();
    void executable_data();
    void executable();
    void unsafeDirectoryName_data();
    void unsafeDirectoryName();
    void uninstall_removesOnlyThePackageFolder();
    void uninstall_leavesWhatCannotBeDeletedListed_data();
    void uninstall_leavesWhatCannotBeDeletedListed();
    void signedMarkers_data();
    void signedMarkers();
    void folderLock_heldElsewhere_refusesRunsUntilFreed();
};

// statusRule matches the setUp words by ==, startsWith and contains. The scan column is compared
// against the logged text "installOrUpdatePackage scan: " followed by that word.
void TestInstallationManager::statusRule_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("scan"); // what an install request does: "fast", "full" or "none"

    QTest::newRow("no manifest for this machine") << "no manifest" << int(EPackageStatus::NotInstalled) << "none";
    QTest::newRow("full marker, same version") << "full same" << int(EPackageStatus::UpToDate) << "full";
    // A marker of another manifest version leads to a fast scan rather than a full one.
    QTest::newRow("full marker, other version") << "full other" << int(EPackageStatus::UpdateAvailable) << "fast";
    // Both the attached manifest and the installed assets.json carry asset version 1 in this row.
    QTest::newRow("full marker, same version, asset version 1")
        << "full same asset 1" << int(EPackageStatus::UpdateAvailable) << "fast";
    QTest::newRow("only a partial marker") << "partial" << int(EPackageStatus::PartiallyInstalled) << "full";
    // Files with no marker at all are reported as not installed, yet an install request scans all
    // of them.
    QTest::newRow("no markers, files present") << "files" << int(EPackageStatus::NotInstalled) << "full";
    // Installed, but the build for this machine is gone or its manifest was
    // unreadable: neither "not installed" nor anything a request could act on.
    QTest::newRow("full marker, no manifest for this machine")
        << "full same, no manifest" << int(EPackageStatus::Unknown) << "none";
    QTest::newRow("only a partial marker, no manifest for this machine")
        << "partial, no manifest" << int(EPackageStatus::Unknown) << "none";
    // The installed copy of the manifest is unreadable: nothing installed is
    // trusted, the damaged file is fetched again.
    QTest::newRow("full marker damaged") << "full damaged" << int(EPackageStatus::UpdateAvailable) << "fast";
    // Markers that are not regular files are never opened or followed: they
    // count as damaged, with a warning, and the next run replaces them.
    QTest::newRow("full marker is a FIFO") << "full fifo" << int(EPackageStatus::UpdateAvailable) << "fast";
    QTest::newRow("full marker links to /dev/zero") << "full zero" << int(EPackageStatus::UpdateAvailable) << "fast";
    QTest::newRow("asset copy is a FIFO") << "full same, assets fifo" << int(EPackageStatus::UpdateAvailable) << "fast";
    QTest::newRow("only a partial marker, a FIFO")
        << "partial fifo" << int(EPackageStatus::PartiallyInstalled) << "full";
    QTest::newRow("a FIFO where a marker is written first")
        << "files, fifo temporary" << int(EPackageStatus::NotInstalled) << "full";
}

void TestInstallationManager::statusRule()
{
    QFETCH(QString, setUp);
    QFETCH(int, status);
    QFETCH(QString, scan);

    TChunkServer chunks;
    TServedPackage served(chunks);
    served.addFile("data/a.bin", pieces(1, 2));
    // Both the attached manifest and the installed assets.json use the same asset bytes, so they
    // never differ between the two.
    const QByteArray assets =
        setUp.contains("asset 1") ? QByteArray(R"({"version": "1"})") : QByteArray(R"({"version": "7"})");
    TManagerFixture fixture({packageJson("Client", "Client")});
    const TPackageConfigurationReader target = manifest(served, "12", assets);
    // The substring covers all three rows that name "no manifest".
    if (!setUp.contains("no manifest")) {
        fixture.attach(0, target);
    }
    const auto makeFifo = [](const QString& path) {
        // The parent folder is made first, because mkfifo does not create missing directories.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    };
    // Only the marker is unreadable in these two rows: the assets copy and the data file are
    // intact.
    if (setUp == "full fifo" || setUp == "full zero") {
        QVERIFY(QDir().mkpath(fixture.directory(0)));
        if (setUp == "full fifo") {
            makeFifo(fixture.file(0, "package.json"));
        } else {
            // A symbolic link to a device that never ends, in place of the full marker.
            QVERIFY(QFile::link("/dev/zero", fixture.file(0, "package.json")));
        }
        writeFile(fixture.file(0, "assets.json"), assets);
        writeFile(fixture.file(0, "data/a.bin"), served.content("data/a.bin"));
    } else if (setUp == "full same, assets fifo") {
        writeFile(fixture.file(0, "package.json"), target.rawPackageJsonData());
        makeFifo(fixture.file(0, "assets.json"));
    } else if (setUp == "partial fifo") {
        makeFifo(fixture.file(0, "partial-package.json"));
    } else if (setUp == "files, fifo temporary") {
        writeFile(fixture.file(0, "data/a.bin"), served.content("data/a.bin"));
        makeFifo(fixture.file(0, "partial-package.json.tmp"));
    } else if (setUp == "full damaged") {
        const QByteArray json = target.rawPackageJsonData();
        // Half of the JSON, with the data file the right size but every byte 'x', so only content
        // tells it apart.
        writeFile(fixture.file(0, "package.json"), json.left(json.size() / 2));
        writeFile(fixture.file(0, "assets.json"), assets);
        writeFile(fixture.file(0, "data/a.bin"), QByteArray(served.content("data/a.bin").size(), 'x'));
    } else if (setUp.startsWith("full")) {
        // Only "full other" writes a version 11 marker against the attached version 12.
        writeFile(fixture.file(0, "package.json"),
                  setUp == "full other" ? manifest(served, "11").rawPackageJsonData() : target.rawPackageJsonData());
        writeFile(fixture.file(0, "assets.json"), assets);
    } else if (setUp.startsWith("partial")) {
        writeFile(fixture.file(0, "partial-package.json"), target.rawPackageJsonData());
    } else if (setUp == "files") {
        writeFile(fixture.file(0, "data/a.bin"), served.content("data/a.bin"));
    }

    // Capture starts before the manager exists, so warnings logged while it reads markers are
    // counted.
    LogCapture log;
    fixture.createManager();
    // The status is checked twice: as the package holds it after creation, and as the manager
    // computes it again.
    QCOMPARE(int(fixture.package(0)->localPackageStatus()), status);
    QCOMPARE(int(fixture.manager->determineInstallationStatus(fixture.package(0))), status);

    fixture.manager->installOrUpdatePackage(fixture.package(0));
    if (scan == "none") {
        // When no scan happens, no run starts, and nothing is created or removed.
        QCOMPARE(fixture.started->count(), 0);
        // The folder exists only if the setup wrote into it; the two "no manifest" rows that wrote
        // markers keep them.
        QCOMPARE(QFileInfo::exists(fixture.directory(0)), setUp != "no manifest");
        QCOMPARE(QFileInfo::exists(fixture.file(0, "package.json")), setUp.startsWith("full"));
        return;
    }
    // Checked right after the call, before any waiting, so the scan choice is logged within
    // installOrUpdatePackage itself.
    QCOMPARE(log.count("installOrUpdatePackage scan: " + scan), 1);
    QVERIFY(fixture.waitUntilAllFinished());
    QCOMPARE(fixture.succeeded, QList<bool>{true});
    QCOMPARE(readFile(fixture.file(0, "data/a.bin")), served.content("data/a.bin"));
    QCOMPARE(readFile(fixture.file(0, "package.json")), target.rawPackageJsonData());
    QVERIFY(!QFileInfo::exists(fixture.file(0, "partial-package.json")));
    QCOMPARE(readFile(fixture.file(0, "assets.json")), assets);
    if (setUp.contains("fifo") || setUp.contains("zero")) {
        // The FIFO at the temporary path is not a marker read for status, so that row may pass
        // without an "Ignoring" warning.
        QVERIFY(log.count("Ignoring") > 0 || setUp.contains("temporary"));
    }
}

void TestInstallationManager::markers_throughUpdate_data()
{
    QTest::addColumn<bool>("downloadFails");
    QTest::newRow("successful update") << false;
    QTest::newRow("failed update") << true;
}

void TestInstallationManager::markers_throughUpdate()
{
    QFETCH(bool, downloadFails);

    TChunkServer chunks;
    TServedPackage v1(chunks), v2(chunks);
    v1.addFile("a.bin", pieces(1, 3));
    // Version 2 keeps the first two blocks of a.bin from version 1, replaces the third, and adds
    // b.bin.
    v2.addFile("a.bin", pieces(1, 2) + pieces(2, 1));
    v2.addFile("b.bin", pieces(3, 2));
    const TPackageConfigurationReader first = manifest(v1, "1", R"({"version": "3"})");
    const TPackageConfigurationReader second = manifest(v2, "2", R"({"version": "4"})");
    TTestSettings settings;
    settings.skipVerification = false; // so the state between download and verification can be seen
    TManagerFixture fixture({packageJson("Client", "Client")}, settings);
    fixture.attach(0, first);
    fixture.createManager();
    fixture.manager->installOrUpdatePackage(fixture.package(0));
    QVERIFY(fixture.waitUntilAllFinished());
    QCOMPARE(readFile(fixture.file(0, "package.json")), first.rawPackageJsonData());

    // Created after the first install, so it records only the update's funnel steps.
    TFunnelRecorder funnel(*fixture.manager);
    fixture.attach(0, second);
    fixture.manager->refreshPackageStatuses();
    QCOMPARE(fixture.package(0)->localPackageStatus(), EPackageStatus::UpdateAvailable);
    if (downloadFails) {
        // The chunk URL is "/chunks/" plus the hex SHA-256 of the block. A 404 for the second
        // block of b.bin makes the update's download fail.
        const QByteArray hash = shared::TSha256Helper::hash(pieces(3, 2).at(1));
        chunks.server().setResponse("/chunks/" + QString::fromLatin1(hash.toHex()), TestHttpResponse::withStatus(404));
    }
    QByteArray partialAfterDownload;
    // Starts as true, so the later check of !fullAfterDownload fails if downloadFinished never
    // fires.
    bool fullAfterDownload = true;
    connect(fixture.manager.get(), &TInstallationManager::installationOrUpdateStarted, this,
            [&](const TPackageInstallation& run) {
                // Connected after the manager: its marker work is done when this runs.
                connect(&run, &TPackageInstallation::downloadFinished, this, [&] {
                    partialAfterDownload = readFile(fixture.file(0, "partial-package.json"));
                    fullAfterDownload = QFileInfo::exists(fixture.file(0, "package.json"));
                });
            });
    fixture.manager->installOrUpdatePackage(fixture.package(0));

    // While the scan only reads, nothing is marked: a run refused for want of
    // space leaves version 1 installed as it was.
    QCOMPARE(readFile(fixture.file(0, "package.json")), first.rawPackageJsonData());
    QVERIFY(!QFileInfo::exists(fixture.file(0, "partial-package.json")));
    QCOMPARE(fixture.package(0)->localPackageStatus(), EPackageStatus::UpdateAvailable);
    // Once its changes are accepted: the old manifest moved aside, the new assets in place.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(fixture.file(0, "partial-package.json")); }, 10000));
    // At this point the partial marker still holds the old manifest; the successful branch checks
    // that after the download it holds the new one.
    QCOMPARE(readFile(fixture.file(0, "partial-package.json")), first.rawPackageJsonData());
    QVERIFY(!QFileInfo::exists(fixture.file(0, "package.json")));
    QCOMPARE(readFile(fixture.file(0, "assets.json")), QByteArray(R"({"version": "4"})"));
    QCOMPARE(fixture.package(0)->localPackageStatus(), EPackageStatus::PartiallyInstalled);
    // The second allFinished is the update's, the first was the initial install.
    QVERIFY(fixture.waitUntilAllFinished(2));

    QCOMPARE(fixture.finished->count(), 2);
    QCOMPARE(fixture.diskAccessFailed->count(), 0);
    if (downloadFails) {
        QCOMPARE(fixture.succeeded.last(), false);
        QCOMPARE(readFile(fixture.file(0, "partial-package.json")), first.rawPackageJsonData());
        QVERIFY(!QFileInfo::exists(fixture.file(0, "package.json")));
        QCOMPARE(fixture.package(0)->localPackageStatus(), EPackageStatus::PartiallyInstalled);
        QCOMPARE(fixture.manager->determineInstallationStatus(fixture.package(0)), EPackageStatus::PartiallyInstalled);
        QCOMPARE(funnel.steps.first(), QStringLiteral("download_started"));
        QVERIFY(!funnel.steps.contains("launcher_downloaded"));
        QVERIFY(!funnel.steps.contains("launcher_verified"));
    } else {
        QCOMPARE(fixture.succeeded.last(), true);
        QCOMPARE(partialAfterDownload, second.rawPackageJsonData());
        QVERIFY(!fullAfterDownload);
        QCOMPARE(readFile(fixture.file(0, "package.json")), second.rawPackageJsonData());
        QVERIFY(!QFileInfo::exists(fixture.file(0, "partial-package.json")));
        QCOMPARE(readFile(fixture.file(0, "b.bin")), v2.content("b.bin"));
        QCOMPARE(fixture.package(0)->localPackageStatus(), EPackageStatus::UpToDate);
        QVERIFY(fixture.package(0)->isPatchedDuringThisLauncherExecution());
        const QStringList order{"download_started", "launcher_downloaded", "launcher_verified"};
        // The negative lookahead drops every "download_" step followed by a digit, such as
        // download_10pct, and keeps download_started and the later steps.
        QStringList withoutMilestones = funnel.steps.filter(QRegularExpression("^(?!download_\\d)"));
        QCOMPARE(withoutMilestones, order);
        QCOMPARE(funnel.keys.first(), QStringLiteral("FunnelDownloadStartedFirst"));
        QCOMPARE(funnel.keys.last(), QStringLiteral("FunnelFinished_VerifyingFirst"));
    }
}

void TestInstallationManager::markerWriteCutOff_leavesTheOldMarkerWhole()
{
    TChunkServer chunks;
    TServedPackage v1(chunks), v2(chunks);
    v1.addFile("a.bin", pieces(1, 2));
    v2.addFile("a.bin", pieces(2, 2));
    TManagerFixture fixture({packageJson("Client", "Client")});
    // A second helper over the same folder replaces the fixture's. It must be set before
    // createManager, since the manager receives the filesystem when it is constructed.
    auto crashing = makeManagerFilesystem<TCrashingMarkerFilesystem>(fixture.folder.path());
    fixture.filesystem = crashing;
    fixture.attach(0, manifest(v1, "1"));
    fixture.createManager();
    fixture.manager->installOrUpdatePackage(fixture.package(0));
    QVERIFY(fixture.waitUntilAllFinished());

    // The update's download finishes, then rewriting the partial marker is cut off.
    fixture.attach(0, manifest(v2, "2"));
    crashing->armed = true;
    fixture.manager->installOrUpdatePackage(fixture.package(0));
    // The run ends through diskAccessFailed, not allFinished, so the test waits on that spy.
    QVERIFY(QTest::qWaitFor([&] { return fixture.diskAccessFailed->count() > 0; }, 30000));

    // The cut-off write never reached partial-package.json itself, which still holds version 1
    // whole.
    QCOMPARE(readFile(fixture.file(0, "partial-package.json")), manifest(v1, "1").rawPackageJsonData());
    QCOMPARE(fixture.manager->determineInstallationStatus(fixture.package(0)), EPackageStatus::PartiallyInstalled);
}

void TestInstallationManager::failedVerification_leavesPartialThenRepairs()
{
    TChunkServer chunks;
    TServedPackage served(chunks);
    served.addFile("a.bin", pieces(1, 3));
    const TPackageConfigurationReader target = manifest(served, "5");
    TManagerFixture fixture({packageJson("Client", "Client")});
    fixture.attach(0, target);
    fixture.createManager();
    fixture.manager->installOrUpdatePackage(fixture.package(0));
    QVERIFY(fixture.waitUntilAllFinished());
    QCOMPARE(fixture.package(0)->localPackageStatus(), EPackageStatus::UpToDate);

    QByteArray damaged = served.content("a.bin");
    // XOR with 0x55 changes every bit pattern, so byte 100 always differs from the served content.
    damaged[100] = char(damaged[100] ^ 0x55);
    writeFile(fixture.file(0, "a.bin"), damaged);
    fixture.manager->verifyPackage(fixture.package(0));
    // The count reaches 2 because the earlier install counted as the first batch.
    QVERIFY(fixture.waitUntilAllFinished(2));
    QCOMPARE(fixture.succeeded.last(), false);
    QCOMPARE(fixture.package(0)->localPackageStatus(), EPackageStatus::PartiallyInstalled);
    QCOMPARE(readFile(fixture.file(0, "partial-package.json")), target.rawPackageJsonData());
    // The client must not be told it is up to date after a failed check, even
    // though an earlier run of this process installed it.
    QVERIFY(!fixture.package(0)->isPatchedDuringThisLauncherExecution());

    LogCapture log;
    fixture.manager->installOrUpdatePackage(fixture.package(0));
    // After a failed verification, the status is partial, and a partial status leads to a full
    // scan.
    QCOMPARE(log.count("installOrUpdatePackage scan: full"), 1);
    QVERIFY(fixture.waitUntilAllFinished(3));
    QCOMPARE(fixture.succeeded.last(), true);
    QCOMPARE(readFile(fixture.file(0, "a.bin")), served.content("a.bin"));
    QCOMPARE(fixture.package(0)->localPackageStatus(), EPackageStatus::UpToDate);
    QVERIFY(fixture.package(0)->isPatchedDuringThisLauncherExecution());
}

void TestInstallationManager::verificationWithUnreadableMarker_checksTheCurrentManifest_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("FIFO marker, files intact") << "fifo" << false;
    QTest::newRow("FIFO marker, a file damaged") << "fifo" << true;
    QTest::newRow("cut marker, a file damaged") << "cut" << true;
}

// A marker that cannot be read lists no files; checking none would pass and
// record the package as complete.
void TestInstallationManager::verificationWithUnreadableMarker_checksTheCurrentManifest()
{
    QFETCH(QString, marker);
    QFETCH(bool, damaged);
    TChunkServer chunks;
    TServedPackage served(chunks);
    served.addFile("a.bin", pieces(1, 3));
    const TPackageConfigurationReader target = manifest(served, "5");
    TManagerFixture fixture({packageJson("Client", "Client")});
    fixture.attach(0, target);
    fixture.createManager();
    fixture.manager->installOrUpdatePackage(fixture.package(0));
    QVERIFY(fixture.waitUntilAllFinished());

    // The marker is removed first, because mkfifo fails on a path that already exists.
    QVERIFY(QFile::remove(fixture.file(0, "package.json")));
    if (marker == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(fixture.file(0, "package.json")).constData(), 0600), 0);
    } else {
        // The first 20 bytes of the JSON, which can no longer be parsed.
        writeFile(fixture.file(0, "package.json"), target.rawPackageJsonData().left(20));
    }
    if (damaged) {
        QByteArray bytes = served.content("a.bin");
        bytes[100] = char(bytes[100] ^ 0x55);
        writeFile(fixture.file(0, "a.bin"), bytes);
    }
    fixture.manager->verifyPackage(fixture.package(0));
    QVERIFY(fixture.waitUntilAllFinished(2));
    // The result follows only the data file, which shows the check used the attached manifest
    // rather than the unreadable marker.
    QCOMPARE(fixture.succeeded.last(), !damaged);
    QCOMPARE(fixture.package(0)->localPackageStatus(),
             damaged ? EPackageStatus::PartiallyInstalled : EPackageStatus::UpToDate);
}

void TestInstallationManager::milestones_sentOnceEachInOrder()
{
    TManagerFixture fixture({});
    fixture.createManager();
    TFunnelRecorder funnel(*fixture.manager);

    // At 0 no threshold has been crossed, so nothing is sent.
    fixture.manager->checkAndSendDownloadMilestone(0);
    QVERIFY(funnel.steps.isEmpty());
    // One call at 60 sends every threshold passed so far, in ascending order: 10, 25 and 50. It
    // does not send 75.
    fixture.manager->checkAndSendDownloadMilestone(60);
    QCOMPARE(funnel.steps, QStringList({"download_10pct", "download_25pct", "download_50pct"}));
    QCOMPARE(funnel.keys,
             QStringList({"FunnelDownload10PctFirst", "FunnelDownload25PctFirst", "FunnelDownload50PctFirst"}));
    fixture.manager->checkAndSendDownloadMilestone(60);
    QCOMPARE(funnel.steps.size(), 3);
    // 100 adds only download_75pct, leaving four steps, so no step beyond 75 is sent.
    fixture.manager->checkAndSendDownloadMilestone(100);
    QCOMPARE(funnel.steps.last(), QStringLiteral("download_75pct"));
    QCOMPARE(funnel.steps.size(), 4);
}

void TestInstallationManager::runs_secondRequestIgnoredOtherPackageInParallel()
{
    TChunkServer chunks;
    TServedPackage first(chunks), second(chunks);
    first.addFile("a.bin", pieces(1, 4));
    second.addFile("b.bin", pieces(2, 4));
    TManagerFixture fixture({packageJson("First", "First"), packageJson("Second", "Second")});
    fixture.attach(0, manifest(first, "1"));
    fixture.attach(1, manifest(second, "1"));
    fixture.createManager();
    TFunnelRecorder funnel(*fixture.manager);

    fixture.manager->installOrUpdatePackage(fixture.package(0));
    fixture.manager->checkAndSendDownloadMilestone(30);
    // A second request for a package whose run is in progress starts nothing, so started stays at
    // 1.
    fixture.manager->installOrUpdatePackage(fixture.package(0));
    QCOMPARE(fixture.started->count(), 1);
    // A different package starts at once beside the first.
    fixture.manager->installOrUpdatePackage(fixture.package(1));
    QCOMPARE(fixture.started->count(), 2);
    QCOMPARE(fixture.manager->installationsInProgress().size(), size_t(2));
    // The new run emptied the milestones sent: they are reported again.
    fixture.manager->checkAndSendDownloadMilestone(30);
    // download_25pct was sent once at the first 30 and again after the second run began.
    QCOMPARE(funnel.steps.count("download_25pct"), 2);

    QVERIFY(fixture.waitUntilAllFinished());
    // Both runs finishing together produce a single allStartedUpdatesFinished.
    QCOMPARE(fixture.allFinished->count(), 1);
    QCOMPARE(fixture.succeeded, QList<bool>({true, true}));
    QCOMPARE(readFile(fixture.file(0, "a.bin")), first.content("a.bin"));
    QCOMPARE(readFile(fixture.file(1, "b.bin")), second.content("b.bin"));
}

void TestInstallationManager::autoInstall_firstAutomaticPackageBecomesTheOnlyDefault()
{
    TChunkServer chunks;
    TServedPackage served(chunks);
    served.addFile("a.bin", pieces(1, 2));
    TManagerFixture fixture(
        {packageJson("Manual", "Manual"), packageJson("One", "One", true), packageJson("Two", "Two", true)});
    for (int i = 0; i < 3; ++i) {
        fixture.attach(i, manifest(served, "1"));
    }
    // The manual package is installed and was the default until now.
    writeFile(fixture.file(0, "package.json"), manifest(served, "1").rawPackageJsonData());
    writeFile(fixture.file(0, "default"), QByteArray());
    fixture.createManager();
    QCOMPARE(fixture.manager->getDefaultPackage(), fixture.package(0));

    // Both automatic packages start. The default moves to the first of them, with the default file
    // moving with it.
    fixture.manager->installPackagesMarkedForAutoInstallation();
    QCOMPARE(fixture.started->count(), 2);
    QCOMPARE(fixture.manager->getDefaultPackage(), fixture.package(1));
    QVERIFY(!fixture.package(0)->isDefaultPackage());
    QVERIFY(!fixture.package(2)->isDefaultPackage());
    QVERIFY(!QFileInfo::exists(fixture.file(0, "default")));
    QVERIFY(QFileInfo::exists(fixture.file(1, "default")));
    QVERIFY(!QFileInfo::exists(fixture.file(2, "default")));

    QVERIFY(fixture.waitUntilAllFinished());
    QCOMPARE(fixture.package(1)->localPackageStatus(), EPackageStatus::UpToDate);
    QCOMPARE(fixture.package(2)->localPackageStatus(), EPackageStatus::UpToDate);
    // A new manager finds the same default from the marker.
    fixture.createManager();
    QCOMPARE(fixture.manager->getDefaultPackage(), fixture.package(1));
}

void TestInstallationManager::executable_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("asked"); // the path given to getPackageForExecutablePath, "~" is the package folder
    QTest::addColumn<QString>("resolved"); // expected executable below the folder; empty: none
    QTest::addColumn<bool>("found");

    QTest::newRow("plain") << "bin/game"
                           << "~/bin/game"
                           << "bin/game" << true;
    QTest::newRow("redundant ./") << "bin/game"
                                  << "~/./bin/game"
                                  << "bin/game" << true;
    QTest::newRow("doubled separator") << "bin/game"
                                       << "~//bin//game"
                                       << "bin/game" << true;
    QTest::newRow("manifest path with ./") << "./bin/./game"
                                           << "~/bin/game"
                                           << "bin/game" << true;
    // Letter case differs, and the lookup does not find the package, so paths are compared
    // case-sensitively.
    QTest::newRow("other letter case") << "bin/game"
                                       << "~/BIN/Game"
                                       << "bin/game" << false;
    // A relative path that climbs out of the package folder is never resolved, and the absolute
    // path it would reach matches no package.
    QTest::newRow("climbs out") << "../../bin/sh"
                                << "/bin/sh"
                                << "" << false;
    QTest::newRow("climbs out inside") << "bin/../../Other.app/game"
                                       << "~/../Other.app/game"
                                       << "" << false;
    QTest::newRow("absolute") << "/bin/sh"
                              << "/bin/sh"
                              << "" << false;
    // "." names the folder itself, which is rejected as an executable.
    QTest::newRow("the folder itself") << "."
                                       << "~"
                                       << "" << false;
    QTest::newRow("none") << ""
                          << "~"
                          << "" << false;
}

void TestInstallationManager::executable()
{
    QFETCH(QString, executable);
    QFETCH(QString, asked);
    QFETCH(QString, resolved);
    QFETCH(bool, found);

    // The executable is set only on the second package, so the lookup must pick it out of two.
    TManagerFixture fixture({packageJson("Other", "Other"), packageJson("Client", "Client")});
    // No asset manifest, and base URLs on port 1; this test makes no network request.
    fixture.attach(1,
                   TPackageConfigurationReader(manifestWithExecutable(executable), QByteArray(),
                                               QUrl("http://127.0.0.1:1/"), QUrl("http://127.0.0.1:1/")));
    fixture.createManager();
    const QString folder = fixture.directory(1);

    QCOMPARE(fixture.manager->getPackageExecutable(fixture.package(1)),
             resolved.isEmpty() ? QString() : folder + "/" + resolved);
    QCOMPARE(fixture.manager->getPackageExecutableParameters(fixture.package(1)), QStringList{"-windowed"});
    // Every "~" in the row's path becomes the package folder; the copy keeps the fetched value
    // untouched.
    QCOMPARE(fixture.manager->getPackageForExecutablePath(QString(asked).replace("~", folder)),
             found ? fixture.package(1) : std::shared_ptr<TPackage>());
    // The first package has no manifest attached, so it has no executable.
    QVERIFY(fixture.manager->getPackageExecutable(fixture.package(0)).isEmpty()); // no manifest
}

void TestInstallationManager::unsafeDirectoryName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    QTest::newRow("dot") << ".";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("climbs out") << "../../Outside";
    QTest::newRow("absolute") << "/tmp/Outside";
    QTest::newRow("separator") << "sub/Client";
    QTest::newRow("backslash") << "..\\Outside";
}

void TestInstallationManager::unsafeDirectoryName()
{
    QFETCH(QString, name);

    TChunkServer chunks;
    TServedPackage served(chunks);
    served.addFile("a.bin", pieces(1, 2));
    TManagerFixture fixture({packageJson("Client", name)});
    fixture.attach(0, manifest(served, "1"));
    // What the name would reach if it were joined in: an installed-looking folder.
    const QString reached = QDir::cleanPath(fixture.packagesPath() + "/" + fixture.package(0)->directoryName());
    // The decoy installed folder is written only inside the temporary folder, never outside it.
    if (reached.startsWith(fixture.folder.path() + "/")) {
        writeFile(reached + "/package.json", manifest(served, "1").rawPackageJsonData());
        writeFile(reached + "/keep.txt", "keep");
    }
    const QStringList before = entriesBelow(fixture.folder.path());

    LogCapture log;
    fixture.createManager();
    QCOMPARE(fixture.package(0)->localPackageStatus(), EPackageStatus::NotInstalled);
    fixture.manager->installOrUpdatePackage(fixture.package(0));
    fixture.manager->verifyPackage(fixture.package(0));
    QVERIFY(!fixture.manager->uninstallPackage(fixture.package(0)));
    fixture.manager->setDefaultPackage(fixture.package(0));
    // A short wait lets queued work run before checking that nothing started or changed.
    QTest::qWait(50);

    QCOMPARE(fixture.started->count(), 0);
    QVERIFY(log.count("unusable directory name") > 0);
    QVERIFY(fixture.manager->getPackageExecutable(fixture.package(0)).isEmpty());
    QVERIFY(!fixture.package(0)->isDefaultPackage());
    // Nothing written, moved or removed anywhere.
    QCOMPARE(entriesBelow(fixture.folder.path()), before);
    // After a rejected name, the reached path exists only if it lies inside the temporary folder,
    // where the decoy was written.
    QVERIFY(!QFileInfo::exists(reached) || reached.startsWith(fixture.folder.path() + "/"));
}

void TestInstallationManager::uninstall_removesOnlyThePackageFolder()
{
    TChunkServer chunks;
    TServedPackage served(chunks);
    served.addFile("a.bin", pieces(1, 2));
    TManagerFixture fixture({packageJson("Client", "Client"), packageJson("Linked", "Linked")});
    fixture.attach(0, manifest(served, "1"));
    fixture.attach(1, manifest(served, "1"));
    fixture.createManager();
    fixture.manager->installOrUpdatePackage(fixture.package(0));
    // Refused while its run is in progress.
    QVERIFY(!fixture.manager->uninstallPackage(fixture.package(0)));
    QVERIFY(fixture.waitUntilAllFinished());

    // A link inside the package to a folder elsewhere, and a package folder that
    // is itself a link: what they point to stays.
    const QString elsewhere = fixture.folder.path() + "/elsewhere";
    writeFile(elsewhere + "/precious.txt", "precious");
    // A link inside package 0 that points to a folder outside it.
    QVERIFY(QFile::link(elsewhere, fixture.file(0, "link")));
    // The packages folder must exist before a link can be placed in it as package 1's folder.
    QVERIFY(QDir().mkpath(fixture.packagesPath()));
    QVERIFY(QFile::link(elsewhere, fixture.directory(1)));

    QVERIFY(fixture.manager->uninstallPackage(fixture.package(0)));
    // Uninstall succeeds for the linked package and removes the link itself, not the linked
    // folder's content.
    QVERIFY(fixture.manager->uninstallPackage(fixture.package(1)));
    QVERIFY(!QFileInfo::exists(fixture.directory(0)));
    QVERIFY(!QFileInfo(fixture.directory(1)).isSymLink());
    QCOMPARE(readFile(elsewhere + "/precious.txt"), QByteArray("precious"));
    // Only package folders go; the packages folder stays.
    QVERIFY(QFileInfo(fixture.packagesPath()).isDir());
    QCOMPARE(fixture.package(0)->localPackageStatus(), EPackageStatus::NotInstalled);
}

void TestInstallationManager::uninstall_leavesWhatCannotBeDeletedListed_data()
{
    QTest::addColumn<QString>("undeletable");
    QTest::addColumn<QStringList>("left"); // files of the package folder afterwards
    QTest::addColumn<int>("status");
    // Only the undeletable file remains; its neighbours in data/ and the rest of the folder are
    // removed.
    QTest::newRow("a file in a subfolder")
        << "locked.bin" << QStringList{"data/locked.bin"} << int(EPackageStatus::NotInstalled);
    // The installation stays whole rather than reading as installed with files missing.
    QTest::newRow("the full marker") << "package.json"
                                     << QStringList{"a.bin", "data/locked.bin", "data/more.bin", "package.json"}
                                     << int(EPackageStatus::UpToDate);
}

void TestInstallationManager::uninstall_leavesWhatCannotBeDeletedListed()
{
    QFETCH(QString, undeletable);
    QFETCH(QStringList, left);
    QFETCH(int, status);
    TChunkServer chunks;
    TServedPackage served(chunks);
    served.addFile("a.bin", pieces(1, 1));
    TManagerFixture fixture({packageJson("Client", "Client")});
    // Set before createManager, so the manager uses the helper that refuses the listed name.
    auto filesystem = makeManagerFilesystem<TUndeletableFilesystem>(fixture.folder.path());
    filesystem->undeletable = QStringList{undeletable};
    fixture.filesystem = filesystem;
    fixture.attach(0, manifest(served, "1"));
    writeFile(fixture.file(0, "package.json"), manifest(served, "1").rawPackageJsonData());
    // a.bin holds "a", not the served content. The status below still reads UpToDate from the
    // marker alone, with no file checked.
    writeFile(fixture.file(0, "a.bin"), "a");
    writeFile(fixture.file(0, "data/locked.bin"), "held by another program");
    writeFile(fixture.file(0, "data/more.bin"), "more");
    fixture.createManager();
    QCOMPARE(fixture.package(0)->localPackageStatus(), EPackageStatus::UpToDate);

    LogCapture log;
    // Uninstall reports failure when anything is left behind.
    QVERIFY(!fixture.manager->uninstallPackage(fixture.package(0)));
    QCOMPARE(filesBelow(fixture.directory(0)), left);
    QCOMPARE(int(fixture.package(0)->localPackageStatus()), status);
    // Exactly one warning names a file that could not be removed, and it names that file's full
    // path.
    const auto named = log.matching("could not remove");
    QCOMPARE(named.size(), 1);
    QCOMPARE(named.first().type, QtWarningMsg);
    QVERIFY(named.first().message.contains(
        fixture.file(0, left.contains("package.json") ? "package.json" : "data/locked.bin")));
}

void TestInstallationManager::signedMarkers_data()
{
    QTest::addColumn<QString>("file"); // changed after the installation
    QTest::addColumn<QByteArray>("content"); // empty: the file is deleted
    QTest::newRow("untouched") << QString() << QByteArray();
    QTest::newRow("full marker changed") << "package.json" << QByteArray(R"({"version": "12", "files": []})");
    QTest::newRow("full marker's signature deleted") << "package.json.sig" << QByteArray();
    // Here the version is a number, not a string.
    QTest::newRow("asset copy changed") << "assets.json" << QByteArray(R"({"version": 8})");
}

// With signed releases the markers keep the publisher's signatures, and an
// installation whose markers were changed on disk is trusted with nothing:
// it reads as partially installed and the next update scans every file.
void TestInstallationManager::signedMarkers()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);

    // A new key pair for each row, so no signature carries over between rows.
    const shared::TSigningKeyPair key = shared::TReleaseSigner::generateKeyPair();
    TChunkServer chunks;
    TServedPackage served(chunks);
    served.addFile("data/a.bin", pieces(1, 2));
    const QByteArray assets = R"({"version": 7})";
    TPackageConfigurationReader target = manifest(served, "12", assets);
    const QByteArray packageSignature = shared::TReleaseSigner::sign(key.privateKeyPem, target.rawPackageJsonData());
    // Both the package manifest and the asset manifest carry a signature made with the private
    // key.
    target.setSignatures(packageSignature, shared::TReleaseSigner::sign(key.privateKeyPem, assets));

    TManagerFixture fixture({packageJson("Client", "Client")});
    QFile settings(fixture.folder.path() + "/launcher/launchersettings.ini");
    QVERIFY(settings.open(QIODevice::Append));
    // The public key, base64-encoded, is appended to the launcher settings in a SIGNING section.
    settings.write("[SIGNING]\npublicKeys=" + key.publicKey.toBase64() + "\n");
    settings.close();
    // A helper is built again after the settings gained the key, and the manager is given that
    // one.
    fixture.filesystem = std::make_shared<TLauncherFilesystemHelper>(fixture.folder.path() + "/launcher/launcher");
    fixture.filesystem->setWritableBaseDirectory(fixture.folder.path() + "/data");
    fixture.attach(0, target);
    fixture.createManager();
    fixture.manager->installOrUpdatePackage(fixture.package(0));
    QVERIFY(fixture.waitUntilAllFinished());
    QCOMPARE(readFile(fixture.file(0, "package.json.sig")), packageSignature);
    QVERIFY(QFileInfo::exists(fixture.file(0, "assets.json.sig")));
    // After a finished install, the partial marker has no signature copy.
    QVERIFY(!QFileInfo::exists(fixture.file(0, "partial-package.json.sig")));

    if (!file.isEmpty()) {
        if (content.isEmpty()) {
            QVERIFY(QFile::remove(fixture.file(0, file)));
        } else {
            writeFile(fixture.file(0, file), content);
        }
    }
    LogCapture log;
    // A new manager reads the markers and their signatures again.
    fixture.createManager();
    const EPackageStatus expected = file.isEmpty() ? EPackageStatus::UpToDate : EPackageStatus::PartiallyInstalled;
    QCOMPARE(fixture.package(0)->localPackageStatus(), expected);
    // Exactly one "Not trusting the installed" message for a changed or unsigned marker, none when
    // untouched.
    QCOMPARE(log.count("Not trusting the installed"), file.isEmpty() ? 0 : 1);
    if (file.isEmpty()) {
        return;
    }
    // The repair trusts nothing installed, then leaves signed markers again.
    fixture.manager->installOrUpdatePackage(fixture.package(0));
    QCOMPARE(log.count("installOrUpdatePackage scan: full"), 1);
    QVERIFY(fixture.waitUntilAllFinished()); // counted by the new manager's spy
    QCOMPARE(fixture.succeeded.last(), true);
    QCOMPARE(readFile(fixture.file(0, "package.json.sig")), packageSignature);
    QCOMPARE(fixture.manager->determineInstallationStatus(fixture.package(0)), EPackageStatus::UpToDate);
}

void TestInstallationManager::folderLock_heldElsewhere_refusesRunsUntilFreed()
{
    TChunkServer chunks;
    TServedPackage served(chunks);
    served.addFile("a.bin", pieces(1, 3));
    TManagerFixture fixture({packageJson("Client", "Client")});
    fixture.attach(0, manifest(served, "1"));
    fixture.createManager();
    QSignalSpy refused(fixture.manager.get(), &TInstallationManager::runRefused);
    // The lock lies beside the package folder, named after it, not inside it.
    const QString lockPath = fixture.directory(0) + ".lock";
    // The packages folder must exist for the lock file to be created in it.
    QVERIFY(QDir().mkpath(fixture.packagesPath()));

    // As another process would hold it: nothing starts, nothing is written.
    auto other = std::make_unique<QLockFile>(lockPath);
    // A second QLockFile on the same path in this process stands in for the other holder; the
    // manager cannot take it while this one holds it.
    QVERIFY(other->tryLock());
    fixture.manager->installOrUpdatePackage(fixture.package(0));
    fixture.manager->verifyPackage(fixture.package(0));
    QVERIFY(!fixture.manager->uninstallPackage(fixture.package(0)));
    // One refusal for each of the three requests: install, verify and uninstall.
    QCOMPARE(refused.count(), 3);
    // The second argument of runRefused carries the message.
    QVERIFY(refused.first().at(1).toString().contains("another process"));
    QCOMPARE(fixture.started->count(), 0);
    // A refused install does not even create the package folder.
    QVERIFY(!QFileInfo::exists(fixture.directory(0)));
    // Releasing the lock removes its file, so the next part starts with a lock file the test
    // writes itself.
    other.reset();

    // A lock left by a process that is gone is taken over. The run holds the lock
    // until it ends; it lies beside the package folder, not in it.
    const pid_t gone = fork();
    if (gone == 0) {
        // _exit ends the child without running the parent's exit handlers or Qt teardown.
        _exit(0);
    }
    QVERIFY(gone > 0);
    waitpid(gone, nullptr, 0);
    // A lock file naming the reaped PID, left by a process that is gone, which the manager takes
    // over.
    writeFile(lockPath, QByteArray::number(gone) + "\nkorvane-launcher-cli\n\n");
    fixture.manager->installOrUpdatePackage(fixture.package(0));
    QCOMPARE(fixture.started->count(), 1);
    // While the run is in progress, a new QLockFile cannot take the lock.
    QVERIFY(!QLockFile(lockPath).tryLock());
    QVERIFY(fixture.waitUntilAllFinished());
    QCOMPARE(fixture.succeeded, QList<bool>({true}));
    QCOMPARE(refused.count(), 3);
    QCOMPARE(readFile(fixture.file(0, "a.bin")), served.content("a.bin"));
    // The lock file is removed once the run ends.
    QVERIFY(!QFileInfo::exists(lockPath));
    QVERIFY(fixture.manager->uninstallPackage(fixture.package(0)));
}

QTEST_GUILESS_MAIN(TestInstallationManager)
#include "tst_installationmanager.moc"
