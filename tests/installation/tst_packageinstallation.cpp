/*
 * Runs whole installs against a local chunk server and checks what lands on disk. TInstallationRun
 * builds one TPackageInstallation on a temporary folder, with spies on its signals. install()
 * starts a scan from an installed manifest to a target one and waits for either a finished
 * download or a disk failure. Each test then reads the files under "package", the server's request
 * count, the error reason and the captured log. Hooks set on the installation (a free-space query,
 * a before-first-change callback, file-system helper subclasses) produce refusals and failures
 * that a real disk seldom gives. Verification runs through verify() and reports on its own
 * signals.
 */
#include "downloadfixture.h"

#include "configuration/package.h"
#include "installation/packagefiledownloader.h"
#include "installation/packageinstallation.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace korvane::launcher;
using namespace korvane::test;

namespace {

// The members are initialised in declaration order, so filesystem, package and installation must
// stay above the spies, which take installation.get() and installation->downloader() in the
// initialiser list.
struct TInstallationRun
{
    // Delegates with a helper made under folder/launcher from the given settings; tests that need
    // a helper subclass use the other constructor.
    TInstallationRun(const QString& folder, const TTestSettings& settings = {})
        : TInstallationRun(folder, makeFilesystem(folder + "/launcher", settings))
    { }
    // The package has id 0, the name "client" and an empty URL. downloadProgress spies on the
    // downloader the installation owns, not on the installation itself.
    TInstallationRun(const QString& folder, const std::shared_ptr<TLauncherFilesystemHelper>& filesystemHelper)
        : filesystem(filesystemHelper),
          package(std::make_shared<TPackage>(0, QJsonObject{{"name", "client"}}, QUrl())),
          installation(
              std::make_unique<TPackageInstallation>(package, std::make_shared<QNetworkAccessManager>(), filesystem)),
          scanProgress(installation.get(), &TPackageInstallation::scanProgress),
          downloadFinished(installation.get(), &TPackageInstallation::downloadFinished),
          verificationProgress(installation.get(), &TPackageInstallation::verificationProgress),
          verificationFinished(installation.get(), &TPackageInstallation::verificationFinished),
          diskAccessFailed(installation.get(), &TPackageInstallation::diskAccessFailed),
          downloadProgress(installation->downloader(), &TPackageFileDownloader::progress)
    {
        // Every test reads its results from folder/package, and the free-space query is asked
        // about this folder's absolute path.
        installation->setInstallationBaseDirectory(QDir(folder + "/package"));
    }

    // Returns true as soon as either downloadFinished or diskAccessFailed has fired. Returns false
    // after 30 seconds if neither has, which makes the callers' QVERIFY fail instead of hanging.
    bool install(const TPackageConfigurationReader& installed, const TPackageConfigurationReader& target)
    {
        installation->startScan(installed, target, true);
        return QTest::qWaitFor([this] { return downloadFinished.count() + diskAccessFailed.count() > 0; }, 30000);
    }

    std::shared_ptr<TLauncherFilesystemHelper> filesystem;
    std::shared_ptr<TPackage> package;
    std::unique_ptr<TPackageInstallation> installation;
    // Each spy records every emission from construction on, so counts cover the whole run,
    // including a later verify().
    QSignalSpy scanProgress;
    QSignalSpy downloadFinished;
    QSignalSpy verificationProgress;
    QSignalSpy verificationFinished;
    QSignalSpy diskAccessFailed;
    QSignalSpy downloadProgress;
};

// The manifest with one more file entry (or just that entry, for an empty reader).
TPackageConfigurationReader withFileEntry(const TPackageConfigurationReader& reader, const QJsonObject& entry)
{
    // The "files" array is created when the manifest has none, because value() then gives an
    // undefined value whose toArray() is empty. Every other key, such as "chunks", is carried over
    // unchanged.
    QJsonObject root = QJsonDocument::fromJson(reader.rawPackageJsonData()).object();
    QJsonArray files = root.value("files").toArray();
    files.append(entry);
    root.insert("files", files);
    const QUrl base("http://127.0.0.1:1/");
    return TPackageConfigurationReader(QJsonDocument(root).toJson(), QByteArray(), base, base);
}

// The link's parent folders are made first because QFile::link fails in a folder that does not
// exist. A failing QVERIFY here returns only from this helper, and the test then fails on its
// later checks.
void makeLink(const QString& target, const QString& link)
{
    QVERIFY(QDir().mkpath(QFileInfo(link).absolutePath()));
    QVERIFY(QFile::link(target, link));
}

// A file-system helper that cannot give a file its own copy, as on a full disk.
class TUnbreakableLinkFilesystem : public TLauncherFilesystemHelper
{
public:
    using TLauncherFilesystemHelper::TLauncherFilesystemHelper;
    // Throws on every call, so no linked file can ever be given its own copy. The update must then
    // avoid writing through the link by some other means.
    void breakHardLink(const QString& path) const override
    {
        throw std::runtime_error(("Failed to separate " + path).toStdString());
    }
};

// st_nlink is the number of names sharing the file's data, so 1 means nothing else sees its bytes.
// A failed stat, such as on a missing file, gives 0.
quint64 linkCount(const QString& path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? quint64(status.st_nlink) : 0;
}

// Chunk i is seeded seed*100+i, so pieces(1,3) uses seeds 100 to 102 and pieces(2,1) uses seed
// 200. Calls with different seeds and fewer than 100 pieces never share a seed. Tests rely on
// equal seeds giving equal bytes, for instance pieces(1,3).first() in failedDownload.
QList<QByteArray> pieces(quint32 seed, int count, int size = 3000)
{
    QList<QByteArray> result;
    for (int i = 0; i < count; ++i) {
        result.append(compressibleBytes(size, seed * 100 + quint32(i)));
    }
    return result;
}

} // namespace

class TestPackageInstallation : public QObject
{
    Q_OBJECT

private slots:
    void diskSpaceMessage_usesDecimalGigabytesWithOneDigit();
    void diskSpaceRule_data();
    void diskSpaceRule();
    void spaceCheck_comesBeforeAnyChange();
    void freshInstall_downloadsWritesAndVerifies();
    void currentInstallation_downloadsNothing();
    void update_deletesObsoleteFilesAndFetchesOnlyMissingChunks();
    void update_neverWritesThroughHardLinks_data();
    void update_neverWritesThroughHardLinks();
    void failedDownload_keepsTheDownloadersReason();
    void relativeChunkUrls_keepTheirQuery();
    void undeletableObsoleteFile_abortsWithDiskAccessFailure();
    void verification_skippedOnlyWhenNotForced_data();
    void verification_skippedOnlyWhenNotForced();
    void hostileNames_neverRemoveThePackageFolderOrOutside_data();
    void hostileNames_neverRemoveThePackageFolderOrOutside();
    void targetNamedLikeAMarker_isRefusedBeforeAnythingChanges();
    void failedScan_reportsItsTextAndTheRunIsDestroyedQuietly();
    void fileEntriesWithoutSource_data();
    void fileEntriesWithoutSource();
    void pathListedTwice_laterEntryWins();
    void symbolicLinks_neverLeadOutOfThePackage_data();
    void symbolicLinks_neverLeadOutOfThePackage();
};

// Bytes are divided by 10^9 and shown with one digit: 1,500,000,000 gives 1.5 and 260,000,000
// gives 0.26, shown as 0.3. 40,000,000 gives 0.04, so a small need still reads 0.0.
void TestPackageInstallation::diskSpaceMessage_usesDecimalGigabytesWithOneDigit()
{
    QCOMPARE(TPackageInstallation::notEnoughDiskSpaceMessage(1500000000, 260000000),
             QStringLiteral("Not enough disk space. Need 1.5 GB, only 0.3 GB available."));
    QCOMPARE(TPackageInstallation::notEnoughDiskSpaceMessage(40000000, 0),
             QStringLiteral("Not enough disk space. Need 0.0 GB, only 0.0 GB available."));
}

// Free space is set to the target's size plus the row's offset. Equal to the need passes, one byte
// less refuses, and -1, meaning unknown, never refuses.
void TestPackageInstallation::diskSpaceRule_data()
{
    QTest::addColumn<qint64>("availableMinusRequired");
    QTest::addColumn<bool>("unknown");
    QTest::addColumn<bool>("downloads");
    QTest::newRow("exactly enough") << qint64(0) << false << true;
    QTest::newRow("one byte short") << qint64(-1) << false << false;
    QTest::newRow("free space unknown") << qint64(0) << true << true;
}

void TestPackageInstallation::diskSpaceRule()
{
    QFETCH(qint64, availableMinusRequired);
    QFETCH(bool, unknown);
    QFETCH(bool, downloads);

    QTemporaryDir folder;
    TChunkServer chunks;
    TServedPackage target(chunks);
    target.addFile("a.bin", pieces(1, 3));
    target.addFile("sub/b.bin", pieces(2, 1));
    TInstallationRun run(folder.path());
    // For a fresh install the need is the target's whole size. That is why offset 0 passes and
    // offset -1 is refused.
    const qint64 available = unknown ? -1 : qint64(target.size()) + availableMinusRequired;
    QString askedPath;
    // Replaces the real free-space lookup and records the path it was asked about, so the test can
    // check it is the package folder's absolute path.
    run.installation->setAvailableSpaceQuery([&](const QString& path) {
        askedPath = path;
        return available;
    });

    LogCapture log;
    // An empty installed reader makes this a fresh install.
    QVERIFY(run.install(TPackageConfigurationReader(), target.reader()));

    // A refusal for lack of space still ends with downloadFinished, not diskAccessFailed, and
    // carries SavingFailed as its reason.
    QCOMPARE(run.downloadFinished.count(), 1);
    QCOMPARE(run.installation->isInstalledWithoutError(), downloads);
    QCOMPARE(run.installation->installationErrorReason(),
             downloads ? EPackageDownloaderError::NoError : EPackageDownloaderError::SavingFailed);
    // Four requests: three distinct chunks for a.bin and one for sub/b.bin. None are sent on
    // refusal, because the space check comes before any download.
    QCOMPARE(chunks.server().totalRequestCount(), downloads ? 4 : 0);
    QCOMPARE(log.count(QStringLiteral("Not enough disk space. Need")), downloads ? 0 : 1);
    QCOMPARE(askedPath, QDir(folder.path() + "/package").absolutePath());
}

// An update that moves chunks inside a file, replaces one file and deletes
// another: refused for want of space, or stopped by the manager's last step
// before changing anything, it leaves every file as it was; with exactly the
// room it asked for, it completes.
void TestPackageInstallation::spaceCheck_comesBeforeAnyChange()
{
    QTemporaryDir folder;
    TChunkServer chunks;
    const QList<QByteArray> oldPieces = pieces(1, 5);
    TServedPackage installed(chunks);
    installed.addFile("a.bin", oldPieces);
    installed.addFile("gone.bin", pieces(3, 1));
    installed.addFile("replaced.bin", pieces(5, 1));
    TServedPackage target(chunks);
    QList<QByteArray> newPieces = oldPieces;
    // Index 1 pushes old chunks 1 to 4 along by 700 bytes, so the update must move them inside the
    // file rather than fetch them.
    newPieces.insert(1, compressibleBytes(700, 99)); // the four chunks after it move
    target.addFile("a.bin", newPieces);
    target.addFile("replaced.bin", pieces(6, 1));
    // Ends in a slash so that file names can simply be appended.
    const QString package = folder.path() + "/package/";
    const QStringList paths{"a.bin", "gone.bin", "replaced.bin"};
    for (const QString& path : paths) {
        writeFile(package + path, installed.content(path));
    }
    const auto unchanged = [&]() {
        for (const QString& path : paths) {
            if (readFile(package + path) != installed.content(path)) {
                return false;
            }
        }
        return true;
    };

    TInstallationRun refused(folder.path());
    // 100 bytes is far below the 9,700 this update needs, so it is refused.
    refused.installation->setAvailableSpaceQuery([](const QString&) { return qint64(100); });
    int changesAllowed = 0;
    // Stays at 0 if the refusal comes before the hook. That shows the hook runs only after the
    // space check passes.
    refused.installation->setBeforeFirstChange([&] { ++changesAllowed; });
    QVERIFY(refused.install(installed.reader(), target.reader()));
    QCOMPARE(refused.installation->installationErrorReason(), EPackageDownloaderError::SavingFailed);
    const TPackageInstallation::TDiskSpaceCheck check = refused.installation->diskSpaceCheck();
    QVERIFY(check.refused);
    QCOMPARE(check.availableBytes, qint64(100));
    QCOMPARE(check.folder, QDir(package).absolutePath());
    // a.bin grows by the inserted 700 bytes while the three chunks whose old
    // places the moves overwrite are saved aside (in the temporary folder, on
    // the same drive here); the room the deletions make comes only later.
    QCOMPARE(check.requiredBytes, quint64(700 + 3 * 3000));
    QCOMPARE(changesAllowed, 0);
    QVERIFY(unchanged());
    QCOMPARE(chunks.server().totalRequestCount(), 0);

    // -1 counts as unknown space and passes the check, so the run reaches the hook. The hook's
    // exception text becomes the diskAccessFailed argument, and the files remain as installed.
    TInstallationRun markerFails(folder.path());
    markerFails.installation->setAvailableSpaceQuery([](const QString&) { return qint64(-1); });
    markerFails.installation->setBeforeFirstChange([] { throw std::runtime_error("Failed to write the marker"); });
    QVERIFY(markerFails.install(installed.reader(), target.reader()));
    QCOMPARE(markerFails.diskAccessFailed.count(), 1);
    QCOMPARE(markerFails.diskAccessFailed.first().first().toString(), QStringLiteral("Failed to write the marker"));
    QVERIFY(unchanged());

    TInstallationRun roomy(folder.path());
    // Exactly the 9,700 bytes the refused run asked for, which passes because equal is enough (as
    // the diskSpaceRule rows show).
    roomy.installation->setAvailableSpaceQuery([&](const QString&) { return qint64(check.requiredBytes); });
    bool unchangedWhenAllowed = false;
    // Records whether the files are still untouched at the moment the hook runs.
    roomy.installation->setBeforeFirstChange([&] {
        ++changesAllowed;
        unchangedWhenAllowed = unchanged();
    });
    QVERIFY(roomy.install(installed.reader(), target.reader()));
    QVERIFY(roomy.installation->isInstalledWithoutError());
    QVERIFY(!roomy.installation->diskSpaceCheck().refused);
    // The refused run added nothing, so the total of 1 means the roomy run called the hook exactly
    // once.
    QCOMPARE(changesAllowed, 1);
    QVERIFY(unchangedWhenAllowed);
    QCOMPARE(readFile(package + "a.bin"), target.content("a.bin"));
    QCOMPARE(readFile(package + "replaced.bin"), target.content("replaced.bin"));
    // The obsolete file is deleted only in the run that completes.
    QVERIFY(!QFileInfo::exists(package + "gone.bin"));
}

void TestPackageInstallation::freshInstall_downloadsWritesAndVerifies()
{
    QTemporaryDir folder;
    TChunkServer chunks;
    TServedPackage target(chunks);
    // Seven chunks with the first repeated, so only six are distinct. Adding one for bin/game and
    // one for readme.txt gives the 8 requests checked below, with the repeat fetched once.
    QList<QByteArray> big = pieces(1, 6);
    big.append(big.first()); // the same content twice in one file
    target.addFile("data/big.bin", big);
    // The third argument marks the file executable, which the isExecutable check below confirms.
    target.addFile("bin/game", pieces(2, 1), true);
    target.addFile("readme.txt", {QByteArray("hello")});
    TInstallationRun run(folder.path());

    QVERIFY(run.install(TPackageConfigurationReader(), target.reader()));
    QVERIFY(run.installation->isInstalledWithoutError());
    for (const char* path : {"data/big.bin", "bin/game", "readme.txt"}) {
        QCOMPARE(readFile(folder.path() + "/package/" + path), target.content(path));
    }
    QVERIFY(QFileInfo(folder.path() + "/package/bin/game").isExecutable());
    QCOMPARE(chunks.server().totalRequestCount(), 8); // one request per distinct chunk
    QVERIFY(!run.downloadProgress.isEmpty());

    // The manager asks for a forced verification after an install; it runs on
    // the pool and reports progress before it finishes.
    run.installation->verify(target.reader(), true);
    QVERIFY(QTest::qWaitFor([&] { return run.verificationFinished.count() == 1; }, 10000));
    QVERIFY(run.installation->isInstalledWithoutError());
    QVERIFY(!run.verificationProgress.isEmpty());
    // The last progress value equals the target's total size, so progress counts bytes checked so
    // far and ends at the total.
    QCOMPARE(run.verificationProgress.last().at(0).toULongLong(), target.size());
}

void TestPackageInstallation::currentInstallation_downloadsNothing()
{
    QTemporaryDir folder;
    TChunkServer chunks;
    TServedPackage target(chunks);
    target.addFile("a.bin", pieces(1, 4));
    target.addFile("b.bin", pieces(2, 1));
    for (const char* path : {"a.bin", "b.bin"}) {
        writeFile(folder.path() + "/package/" + path, target.content(path));
    }
    TInstallationRun run(folder.path());
    // Even a full disk does not matter when nothing is needed.
    run.installation->setAvailableSpaceQuery([](const QString&) { return qint64(0); });

    // Same manifest on both sides, with files on disk that already match it.
    QVERIFY(run.install(target.reader(), target.reader()));
    QVERIFY(run.installation->isInstalledWithoutError());
    QCOMPARE(chunks.server().totalRequestCount(), 0);
    // No download at all, so the downloader reports no progress either.
    QVERIFY(run.downloadProgress.isEmpty());
}

void TestPackageInstallation::update_deletesObsoleteFilesAndFetchesOnlyMissingChunks()
{
    QTemporaryDir folder;
    TChunkServer chunks;
    const QList<QByteArray> oldPieces = pieces(1, 5);
    TServedPackage installed(chunks);
    installed.addFile("a.bin", oldPieces);
    installed.addFile("gone.bin", pieces(3, 1));
    TServedPackage target(chunks);
    QList<QByteArray> newPieces = oldPieces;
    // Old chunks 2 to 4 shift by 700 bytes but are reused from the file on disk.
    newPieces.insert(2, compressibleBytes(700, 99)); // inserted in the middle
    target.addFile("a.bin", newPieces);
    for (const char* path : {"a.bin", "gone.bin"}) {
        writeFile(folder.path() + "/package/" + path, installed.content(path));
    }
    TInstallationRun run(folder.path());

    QVERIFY(run.install(installed.reader(), target.reader()));
    QVERIFY(run.installation->isInstalledWithoutError());
    QCOMPARE(readFile(folder.path() + "/package/a.bin"), target.content("a.bin"));
    QVERIFY(!QFileInfo::exists(folder.path() + "/package/gone.bin"));
    // The single request is the inserted 700-byte chunk; all five old chunks come from the
    // existing a.bin.
    QCOMPARE(chunks.server().totalRequestCount(), 1);
}

void TestPackageInstallation::update_neverWritesThroughHardLinks_data()
{
    QTest::addColumn<bool>("linksCanBeBroken");
    QTest::newRow("links broken") << true;
    QTest::newRow("link cannot be broken") << false;
}

// Installed files that share their bytes with a name outside the package (a
// player's "cp -al" backup, another installation): the update must leave those
// bytes alone, both where a missing chunk is written into the file and where
// chunks are moved inside it.
void TestPackageInstallation::update_neverWritesThroughHardLinks()
{
    QFETCH(bool, linksCanBeBroken);

    QTemporaryDir folder;
    TChunkServer chunks;
    const QList<QByteArray> partlyPieces = pieces(1, 3), movedPieces = pieces(4, 2);
    TServedPackage installed(chunks);
    installed.addFile("partly.bin", partlyPieces);
    installed.addFile("moved.bin", movedPieces);
    TServedPackage target(chunks);
    target.addFile("partly.bin", {partlyPieces[0], compressibleBytes(3000, 77), partlyPieces[2]});
    target.addFile("moved.bin", {movedPieces[1], movedPieces[0]});
    QVERIFY(QDir().mkpath(folder.path() + "/backup"));
    for (const char* path : {"partly.bin", "moved.bin"}) {
        writeFile(folder.path() + "/package/" + path, installed.content(path));
        // ::link gives each installed file a second name under backup, sharing the same data; 0
        // means the link was made.
        QCOMPARE(::link(QFile::encodeName(folder.path() + "/package/" + path).constData(),
                        QFile::encodeName(folder.path() + "/backup/" + path).constData()),
                 0);
    }
    // The unbreakable helper makes separating the names fail every time.
    const auto filesystem = linksCanBeBroken
        ? makeFilesystem(folder.path() + "/launcher", {})
        : makeFilesystem<TUnbreakableLinkFilesystem>(folder.path() + "/launcher", {});
    TInstallationRun run(folder.path(), filesystem);

    QVERIFY(run.install(installed.reader(), target.reader()));

    for (const char* path : {"partly.bin", "moved.bin"}) {
        // Both rows keep the backup's old bytes, whether or not the links could be broken.
        QCOMPARE(readFile(folder.path() + "/backup/" + path), installed.content(path));
    }
    if (linksCanBeBroken) {
        QVERIFY(run.installation->isInstalledWithoutError());
        for (const char* path : {"partly.bin", "moved.bin"}) {
            QCOMPARE(readFile(folder.path() + "/package/" + path), target.content(path));
            // One name each on both sides: the package file was given its own data, and the backup
            // keeps the original.
            QCOMPARE(linkCount(folder.path() + "/package/" + path), quint64(1));
            QCOMPARE(linkCount(folder.path() + "/backup/" + path), quint64(1));
        }
        // The one request is the new middle chunk of partly.bin; moved.bin's two chunks are reused
        // in swapped order.
        QCOMPARE(chunks.server().totalRequestCount(), 1); // only the changed chunk
        // Hidden files are listed too, so a leftover temporary copy would raise the count above
        // the two package files.
        QCOMPARE(QDir(folder.path() + "/package").entryList(QDir::Files | QDir::Hidden).size(), 2); // no copy left
    } else {
        // Nothing is written through the link: the moves are given up and the
        // file fetched whole instead, and the chunk that cannot be written fails
        // (a write failure, not a full disk).
        QCOMPARE(run.installation->installationErrorReason(), EPackageDownloaderError::WriteFailed);
        // partly.bin is not checked here, since the chunk meant for it could not be written.
        QCOMPARE(readFile(folder.path() + "/package/moved.bin"), target.content("moved.bin"));
    }
}

void TestPackageInstallation::failedDownload_keepsTheDownloadersReason()
{
    QTemporaryDir folder;
    TChunkServer chunks;
    TServedPackage target(chunks);
    target.addFile("a.bin", pieces(1, 3));
    // pieces is repeatable, so this is the same bytes as a.bin's first chunk. The chunk's path is
    // /chunks/ plus its hex hash, so only that one request is answered with 404.
    const QByteArray firstChunk = pieces(1, 3).first();
    chunks.server().setResponse(QStringLiteral("/chunks/") + shared::TSha256Helper::hash(firstChunk).toHex(),
                                TestHttpResponse::withStatus(404));
    TInstallationRun run(folder.path());

    QVERIFY(run.install(TPackageConfigurationReader(), target.reader()));
    // A failed chunk still ends the run with a single downloadFinished, and the downloader's
    // DownloadFailed is kept as the reason.
    QCOMPARE(run.downloadFinished.count(), 1);
    QVERIFY(!run.installation->isInstalledWithoutError());
    QCOMPARE(run.installation->installationErrorReason(), EPackageDownloaderError::DownloadFailed);
}

// A server may tell its chunks apart by the query alone: each is fetched with
// its own, and none with the manifest's.
void TestPackageInstallation::relativeChunkUrls_keepTheirQuery()
{
    QTemporaryDir folder;
    TestHttpServer server;
    const QByteArray first = compressibleBytes(700, 1);
    const QByteArray second = compressibleBytes(900, 2);
    server.setResponse("/get?id=a", TestHttpResponse::ok(first));
    server.setResponse("/get?id=b&part=2", TestHttpResponse::ok(second));
    // packedsize equals unpackedsize and "unpack" is false, so each chunk is stored as served.
    const auto chunk = [](const QString& url, const QByteArray& content) {
        return QJsonObject{{"url", url},
                           {"packedsize", double(content.size())},
                           {"unpackedsize", double(content.size())},
                           {"unpackedhash", QString::fromLatin1(shared::TSha256Helper::hash(content).toHex())},
                           {"unpack", false}};
    };
    // "chunks" holds positions in the manifest's chunk array: a.bin takes position 0 and b.bin
    // takes position 1.
    const auto file = [](const QString& path, const QByteArray& content, int position) {
        return QJsonObject{{"localfile", path},
                           {"unpackedsize", double(content.size())},
                           {"unpackedhash", QString::fromLatin1(shared::TSha256Helper::hash(content).toHex())},
                           {"chunks", QJsonArray{position}}};
    };
    const QJsonObject manifest{{"version", "1"},
                               {"chunks", QJsonArray{chunk("get?id=a", first), chunk("get?id=b&part=2", second)}},
                               {"files", QJsonArray{file("a.bin", first, 0), file("b.bin", second, 1)}}};
    // The base carries its own query, nocache=7. The exact comparison below shows that no chunk
    // request picked it up.
    const QUrl base = server.url("/?nocache=7");
    TInstallationRun run(folder.path());

    QVERIFY(run.install(TPackageConfigurationReader(),
                        TPackageConfigurationReader(QJsonDocument(manifest).toJson(), QByteArray(), base, base)));
    QVERIFY(run.installation->isInstalledWithoutError());
    QCOMPARE(readFile(folder.path() + "/package/a.bin"), first);
    QCOMPARE(readFile(folder.path() + "/package/b.bin"), second);
    QStringList targets;
    // Only requests to /get are gathered, so manifest traffic does not enter the comparison.
    for (const TestHttpRequest& request : server.requests("/get")) {
        targets << QString::fromUtf8(request.target);
    }
    // Sorted so that the order in which the two chunks were fetched does not matter.
    targets.sort();
    QCOMPARE(targets, QStringList({"/get?id=a", "/get?id=b&part=2"}));
}

void TestPackageInstallation::undeletableObsoleteFile_abortsWithDiskAccessFailure()
{
    QTemporaryDir folder;
    TChunkServer chunks;
    TServedPackage installed(chunks);
    installed.addFile("locked.bin", pieces(1, 1));
    TServedPackage target(chunks);
    target.addFile("a.bin", pieces(2, 2));
    writeFile(folder.path() + "/package/locked.bin", installed.content("locked.bin"));
    // With this helper, deleting locked.bin fails with a "Failed to delete file" message, as the
    // checks below show.
    TInstallationRun run(folder.path(), makeFilesystem<TLockedFileFilesystem>(folder.path() + "/launcher", {}));

    QVERIFY(run.install(installed.reader(), target.reader()));
    QCOMPARE(run.diskAccessFailed.count(), 1);
    QVERIFY(run.diskAccessFailed.first().first().toString().startsWith("Failed to delete file "));
    // The 50 ms wait lets a late downloadFinished show up if the failure did not stop the run.
    QTest::qWait(50);
    QCOMPARE(run.downloadFinished.count(), 0);
    // Obsolete files are removed before any download, so a failed deletion leaves the server
    // untouched.
    QCOMPARE(chunks.server().totalRequestCount(), 0);
}

// Verification is skipped only when the call is not forced and the setting asks for skipping.
// Forcing overrides the setting.
void TestPackageInstallation::verification_skippedOnlyWhenNotForced_data()
{
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("skipSetting");
    QTest::addColumn<bool>("verifies");
    QTest::newRow("skipped by the setting") << false << true << false;
    QTest::newRow("setting off") << false << false << true;
    QTest::newRow("forced") << true << true << true;
}

void TestPackageInstallation::verification_skippedOnlyWhenNotForced()
{
    QFETCH(bool, force);
    QFETCH(bool, skipSetting);
    QFETCH(bool, verifies);

    QTemporaryDir folder;
    TChunkServer chunks;
    TServedPackage manifest(chunks);
    manifest.addFile("a.bin", pieces(1, 2));
    // The content disagrees with the manifest, so any verification that actually runs must fail.
    writeFile(folder.path() + "/package/a.bin", "not what the manifest says");
    TTestSettings settings;
    settings.skipVerification = skipSetting;
    TInstallationRun run(folder.path(), settings);

    run.installation->verify(manifest.reader(), force);
    if (!verifies) {
        QCOMPARE(run.verificationFinished.count(), 1); // at once, inside the call
        // A skipped verification reports success even though the file is wrong.
        QVERIFY(run.installation->isInstalledWithoutError());
        QVERIFY(run.verificationProgress.isEmpty());
        return;
    }
    // A real verification never finishes inside the call; it reports later.
    QCOMPARE(run.verificationFinished.count(), 0);
    QVERIFY(QTest::qWaitFor([&] { return run.verificationFinished.count() == 1; }, 10000));
    QVERIFY(!run.installation->isInstalledWithoutError());
    QCOMPARE(run.installation->installationErrorReason(), EPackageDownloaderError::VerificationFailed);
}

// The rows for the installed manifest give names that resolve to the package folder itself, to the
// folder of target files, or to a place outside the package. The two target rows both resolve to
// the package folder itself.
void TestPackageInstallation::hostileNames_neverRemoveThePackageFolderOrOutside_data()
{
    QTest::addColumn<QJsonValue>("name"); // undefined: the entry has no "localfile"
    QTest::addColumn<bool>("inTarget"); // else in the installed manifest, as an obsolete file
    QTest::newRow("no name") << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("empty") << QJsonValue("") << false;
    QTest::newRow("dot") << QJsonValue(".") << false;
    QTest::newRow("dot slash") << QJsonValue("./") << false;
    QTest::newRow("slash") << QJsonValue("/") << false;
    QTest::newRow("folder and back up") << QJsonValue("data/..") << false;
    QTest::newRow("out and back in") << QJsonValue("../package") << false;
    QTest::newRow("deeper, out and back in") << QJsonValue("data/../../package/") << false;
    QTest::newRow("two levels up") << QJsonValue("../..") << false;
    QTest::newRow("file outside") << QJsonValue("../outside.txt") << false;
    QTest::newRow("folder of target files") << QJsonValue("data") << false;
    QTest::newRow("target: empty") << QJsonValue("") << true;
    QTest::newRow("target: out and back in") << QJsonValue("../package") << true;
}

void TestPackageInstallation::hostileNames_neverRemoveThePackageFolderOrOutside()
{
    QFETCH(QJsonValue, name);
    QFETCH(bool, inTarget);

    QTemporaryDir folder;
    TChunkServer chunks;
    TServedPackage target(chunks);
    target.addFile("data/a.bin", pieces(1, 1)); // kept as it is: single chunks match whole
    target.addFile("b.bin", pieces(2, 1));
    const QString package = folder.path() + "/package";
    for (const char* path : {"data/a.bin", "b.bin"}) {
        writeFile(package + "/" + path, target.content(path));
    }
    writeFile(package + "/unlisted.txt", "the player's own");
    writeFile(folder.path() + "/outside.txt", "not ours");
    // Only "localfile" varies between rows; size, hash and url are the same in each.
    QJsonObject entry{{"unpackedsize", 4}, {"unpackedhash", "00"}, {"url", "files/x"}};
    if (!name.isUndefined()) {
        entry.insert("localfile", name);
    }
    TInstallationRun run(folder.path());

    LogCapture log;
    // In the target, the entry is something to install. In the installed manifest, it is an
    // obsolete file the update would remove.
    if (inTarget) {
        QVERIFY(run.install(TPackageConfigurationReader(), withFileEntry(target.reader(), entry)));
    } else {
        QVERIFY(run.install(withFileEntry(TPackageConfigurationReader(), entry), target.reader()));
    }

    // Obsolete entries with these names are passed over without any disk failure. A target entry
    // that names the folder itself fails the run with DownloadFailed instead.
    QCOMPARE(run.diskAccessFailed.count(), 0);
    QCOMPARE(run.downloadFinished.count(), 1);
    QCOMPARE(run.installation->isInstalledWithoutError(), !inTarget);
    if (inTarget) {
        // A target that names the folder itself cannot be installed; nothing is touched.
        QCOMPARE(run.installation->installationErrorReason(), EPackageDownloaderError::DownloadFailed);
        QCOMPARE(log.count("names the package folder itself"), 1);
        QCOMPARE(chunks.server().totalRequestCount(), 0);
    }
    // The folder, the player's unlisted file, the file outside and both target files all survive
    // every row.
    QVERIFY(QFileInfo(package).isDir());
    QCOMPARE(readFile(package + "/unlisted.txt"), QByteArray("the player's own"));
    QCOMPARE(readFile(folder.path() + "/outside.txt"), QByteArray("not ours"));
    for (const char* path : {"data/a.bin", "b.bin"}) {
        QCOMPARE(readFile(package + "/" + path), target.content(path));
    }
}

// The manifest reader knows the built-in marker names; the settings may give
// others, and a file of that name would be overwritten by the marker all the same.
void TestPackageInstallation::targetNamedLikeAMarker_isRefusedBeforeAnythingChanges()
{
    QTemporaryDir folder;
    // Creates the launcher folder and its settings file. The settings are then extended with a
    // [FILES] section that names another marker file.
    makeFilesystem(folder.path() + "/launcher", {});
    QFile settings(folder.path() + "/launcher/launchersettings.ini");
    QVERIFY(settings.open(QIODevice::Append));
    settings.write("[FILES]\npackageFile=installed.json\n");
    settings.close();
    TInstallationRun run(folder.path(),
                         std::make_shared<TLauncherFilesystemHelper>(folder.path() + "/launcher/launcher"));
    TChunkServer chunks;
    TServedPackage target(chunks);
    target.addFile("b.bin", pieces(2, 1));
    // "Installed.JSON" differs from the configured "installed.json" only in case, and is still
    // refused. So the check ignores case.
    const QJsonObject entry{
        {"localfile", "Installed.JSON"}, {"unpackedsize", 4}, {"unpackedhash", "00"}, {"url", "files/x"}};

    LogCapture log;
    QVERIFY(run.install(TPackageConfigurationReader(), withFileEntry(target.reader(), entry)));
    QCOMPARE(run.installation->isInstalledWithoutError(), false);
    QCOMPARE(run.installation->installationErrorReason(), EPackageDownloaderError::DownloadFailed);
    QCOMPARE(log.count("'Installed.JSON' would be overwritten by the launcher's own file"), 1);
    // The refusal happens before any chunk is requested, so b.bin is not fetched either.
    QCOMPARE(chunks.server().totalRequestCount(), 0);
}

void TestPackageInstallation::failedScan_reportsItsTextAndTheRunIsDestroyedQuietly()
{
    QTemporaryDir folder;
    TChunkServer chunks;
    TServedPackage target(chunks);
    target.addFile("locked.bin", pieces(1, 2));
    const QString locked = folder.path() + "/package/locked.bin";
    // The file is not in any installed manifest, yet the scan tries to delete it because its
    // content differs from the target. That deletion fails.
    writeFile(locked, "an older version, held by another program");
    TInstallationRun run(folder.path(), makeFilesystem<TLockedFileFilesystem>(folder.path() + "/launcher", {}));

    QVERIFY(run.install(TPackageConfigurationReader(), target.reader()));
    QCOMPARE(run.diskAccessFailed.count(), 1);
    // The disk failure's text names the exact path that could not be deleted.
    QCOMPARE(run.diskAccessFailed.first().first().toString(), "Failed to delete file " + locked);
    QCOMPARE(run.downloadFinished.count(), 0);
    // Dropping the failed run (as the application does before quitting) must not end the process.
    run.installation.reset();
}

void TestPackageInstallation::fileEntriesWithoutSource_data()
{
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<bool>("succeeds");
    // A file of size 0 with no hash, chunks or URL succeeds: it is created empty, with its sub
    // folder.
    QTest::newRow("empty, no hash, missing on disk")
        << QJsonObject{{"localfile", "sub/empty.txt"}, {"unpackedsize", 0}} << true;
    // 100 bytes of content with no chunks and no URL cannot be installed. The run fails and logs
    // the file's name and size.
    QTest::newRow("content but neither chunks nor URL") << QJsonObject{{"localfile", "sub/data.bin"},
                                                                       {"unpackedsize", 100},
                                                                       {"unpackedhash", QString(64, QLatin1Char('a'))}}
                                                        << false;
}

void TestPackageInstallation::fileEntriesWithoutSource()
{
    QFETCH(QJsonObject, entry);
    QFETCH(bool, succeeds);

    QTemporaryDir folder;
    TChunkServer chunks;
    TServedPackage other(chunks);
    other.addFile("other.bin", pieces(1, 2));
    // The expected path under the package, built from the entry's own "localfile".
    const QString path = folder.path() + "/package/" + entry.value("localfile").toString();
    TInstallationRun run(folder.path());

    LogCapture log;
    // other.bin gives the manifest real chunks, so the run has something to download besides the
    // tested entry.
    QVERIFY(run.install(TPackageConfigurationReader(), withFileEntry(other.reader(), entry)));

    QCOMPARE(run.downloadFinished.count(), 1);
    QCOMPARE(run.installation->isInstalledWithoutError(), succeeds);
    if (succeeds) {
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(QFileInfo(path).size(), 0);
        // The empty entry does not stop the other file from installing normally.
        QCOMPARE(readFile(folder.path() + "/package/other.bin"), other.content("other.bin"));
    } else {
        QCOMPARE(run.installation->installationErrorReason(), EPackageDownloaderError::DownloadFailed);
        QCOMPARE(log.count("'sub/data.bin' of 100 bytes has neither chunks nor a download URL"), 1);
        // A failing entry leaves no file behind under its name.
        QVERIFY(!QFileInfo::exists(path));
    }
}

void TestPackageInstallation::pathListedTwice_laterEntryWins()
{
    QTemporaryDir folder;
    TChunkServer chunks;
    TServedPackage target(chunks);
    target.addFile("a.bin", pieces(1, 4));
    target.addFile("b.bin", pieces(3, 1));
    // The same path appears twice. Only the second entry (pieces(2,2)) decides the content.
    target.addFile("a.bin", pieces(2, 2)); // listed again, with other content
    TInstallationRun run(folder.path());

    QVERIFY(run.install(TPackageConfigurationReader(), target.reader()));
    QVERIFY(run.installation->isInstalledWithoutError());
    QCOMPARE(readFile(folder.path() + "/package/a.bin"), target.content("a.bin")); // the later entry's
    // Three requests: one for b.bin and two for the later a.bin. The four chunks of the earlier
    // a.bin entry are never fetched.
    QCOMPARE(chunks.server().totalRequestCount(), 3); // none of the earlier one

    // Forced verification with the same manifest also passes, so it too checks against the later
    // entry.
    run.installation->verify(target.reader(), true);
    QVERIFY(QTest::qWaitFor([&] { return run.verificationFinished.count() == 1; }, 10000));
    QVERIFY(run.installation->isInstalledWithoutError());
}

void TestPackageInstallation::symbolicLinks_neverLeadOutOfThePackage_data()
{
    // The link is either the whole data folder or individual files inside a real data folder. Both
    // point into "outside".
    QTest::addColumn<QString>("link"); // the package entry that is a link to somewhere outside
    QTest::addColumn<bool>("update");
    QTest::newRow("folder, fresh install") << "data" << false;
    QTest::newRow("folder, update") << "data" << true;
    QTest::newRow("file, fresh install") << "data/a.bin" << false;
    QTest::newRow("file, update") << "data/a.bin" << true;
}

void TestPackageInstallation::symbolicLinks_neverLeadOutOfThePackage()
{
    QFETCH(QString, link);
    QFETCH(bool, update);

    QTemporaryDir folder;
    TChunkServer chunks;
    const QList<QByteArray> wanted = pieces(1, 5);
    QList<QByteArray> older = wanted;
    std::reverse(older.begin(), older.end()); // every chunk reusable, none in place
    TServedPackage installed(chunks);
    installed.addFile("data/a.bin", older);
    installed.addFile("data/old.bin", pieces(2, 1));
    TServedPackage target(chunks);
    target.addFile("data/a.bin", wanted);
    target.addFile("data/same.bin", pieces(3, 1));

    // Outside the package: a folder whose files look like the package's, one
    // of them already as the target wants it.
    const QString outside = folder.path() + "/outside";
    // Outside, a.bin and old.bin match the installed manifest and same.bin already matches the
    // target. Writing through a link would change the first and could let the installer keep the
    // third as it is.
    writeFile(outside + "/a.bin", installed.content("data/a.bin"));
    writeFile(outside + "/old.bin", installed.content("data/old.bin"));
    writeFile(outside + "/same.bin", target.content("data/same.bin"));
    const QString package = folder.path() + "/package";
    // In the folder case, the whole data folder is a link. In the file case, data is a real folder
    // that holds a real old.bin and links for a.bin and same.bin.
    if (link == "data") {
        makeLink(outside, package + "/data");
    } else {
        writeFile(package + "/data/old.bin", installed.content("data/old.bin"));
        makeLink(outside + "/a.bin", package + "/data/a.bin");
        makeLink(outside + "/same.bin", package + "/data/same.bin");
    }
    TInstallationRun run(folder.path());

    // The empty installed reader makes a fresh install; the other makes an update from the
    // reversed chunk order.
    QVERIFY(run.install(update ? installed.reader() : TPackageConfigurationReader(), target.reader()));

    QVERIFY(run.installation->isInstalledWithoutError());
    // None of the outside files change, including old.bin, which the update would otherwise delete
    // as obsolete.
    QCOMPARE(readFile(outside + "/a.bin"), installed.content("data/a.bin"));
    QCOMPARE(readFile(outside + "/old.bin"), installed.content("data/old.bin"));
    QCOMPARE(readFile(outside + "/same.bin"), target.content("data/same.bin"));
    // The package holds real files, not links to the right content elsewhere.
    QVERIFY(QFileInfo(package + "/data").isDir() && !QFileInfo(package + "/data").isSymLink());
    for (const char* path : {"data/a.bin", "data/same.bin"}) {
        QVERIFY(!QFileInfo(package + "/" + path).isSymLink());
        QCOMPARE(readFile(package + "/" + path), target.content(path));
    }
}

// Runs the tests under a core application without a GUI. Its event loop is what lets qWaitFor and
// qWait deliver the installation's signals.
QTEST_GUILESS_MAIN(TestPackageInstallation)
#include "tst_packageinstallation.moc"
