/*
 * Moves an installed package folder between two libraries on a worker thread, and settles the
 * moves a killed process left behind. start checks the request on the caller's thread, takes both
 * folder locks and checks free space, then hands run to QtConcurrent. run writes a journal and
 * tries a plain rename; on EXDEV it falls back to copyAcross, which copies into a hidden staging
 * folder, verifies the copy and renames it into place. m_watcher brings the result back to
 * onWorkerFinished on the object's thread, where the locks are released and finished is emitted.
 * recoverInterruptedMoves reads the journals at startup and, under the same locks, keeps the copy
 * the remembered library names.
 */
#include "installation/installationmove.h"

#include "installation/diskspaceestimate.h"
#include "installation/installationlog.h"

#include "configuration/fileinpackage.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/launchersettings.h"
#include "configuration/packageconfigurationreader.h"
#include "configuration/packagelibraries.h"
#include "installation/packagefolderlock.h"
#include "shared/sha256.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::launcher {

namespace {

const QString STAGING_SUFFIX = QStringLiteral(".moving");
const QString JOURNAL_SUFFIX = QStringLiteral(".json");
// One MiB per read; progress is reported every four blocks.
constexpr qint64 COPY_BLOCK = qint64(1) << 20;
// Room left free beyond the installation's own size: the file system's own
// bookkeeping, and a system drive never filled to the last byte.
constexpr quint64 SPACE_MARGIN = quint64(16) << 20;

// Rejects names that could leave or name the library itself: empty, ".", "..", or containing a
// slash or backslash, so "../x" fails.
bool isUsableDirectoryName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
        !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString joined(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

// Hidden in the target library, so that a half copy never reads as a package.
QString stagingPath(const TMoveRequest& request)
{
    return joined(request.toLibrary, QLatin1Char('.') + request.directoryName + STAGING_SUFFIX);
}

bool entryExists(const QString& path)
{
    return shared::TFileSystemHelper::entryStatus(path).exists;
}

// The package name is percent-encoded, so "a/b" becomes "a%2Fb.json" and stays one file. Each
// package has one journal path.
QString journalPath(const TPackageLibraries& libraries, const QString& packageName)
{
    return joined(libraries.journalDirectory(),
                  QString::fromLatin1(QUrl::toPercentEncoding(packageName)) + JOURNAL_SUFFIX);
}

// QSaveFile commits by rename, so the journal on disk is either absent or complete. Failures throw
// runtime_error, which run catches.
void writeJournal(const QString& path, const TMoveRequest& request)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        throw std::runtime_error(("Failed to create the folder of " + path).toStdString());
    }
    QSaveFile file(path);
    const QJsonObject journal{{QStringLiteral("package"), request.packageName},
                              {QStringLiteral("directory"), request.directoryName},
                              {QStringLiteral("from"), request.fromLibrary},
                              {QStringLiteral("to"), request.toLibrary}};
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(journal).toJson()) < 0 || !file.commit()) {
        throw std::runtime_error(("Failed to write the move journal " + path).toStdString());
    }
}

// Compares the device IDs of the two paths. If either stat fails the result is false, and start
// then checks free space anyway.
bool sameFileSystem(const QString& left, const QString& right)
{
    struct stat a = {};
    struct stat b = {};
    return ::stat(QFile::encodeName(left).constData(), &a) == 0 &&
        ::stat(QFile::encodeName(right).constData(), &b) == 0 && a.st_dev == b.st_dev;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// Both libraries are normalized here, so the equality check in start and the journal hold the same
// forms. Free space defaults to TDriveSpace::availableBytes until setAvailableSpaceQuery replaces
// it.
TInstallationMove::TInstallationMove(std::shared_ptr<TLauncherFilesystemHelper> filesystem, TMoveRequest request)
    : m_pFilesystem(std::move(filesystem)),
      m_request(std::move(request)),
      m_availableSpace(TDriveSpace::availableBytes)
{
    m_request.fromLibrary = TPackageLibraries::normalized(m_request.fromLibrary);
    m_request.toLibrary = TPackageLibraries::normalized(m_request.toLibrary);
    connect(&m_watcher, &QFutureWatcher<TResult>::finished, this, &TInstallationMove::onWorkerFinished);
}

TInstallationMove::~TInstallationMove()
{
    m_watcher.waitForFinished();
}

// Sums apparent sizes of regular files, hidden and system ones included. Links are skipped,
// because copyAcross recreates them as links.
quint64 TInstallationMove::installationSize(const QString& folder)
{
    quint64 size = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isSymLink()) {
            size += static_cast<quint64>(info.size());
        }
    }
    return size;
}

// Cheap checks come first, then the locks, then free space. Each refusal after locking releases
// both locks, so a refused start holds nothing.
QString TInstallationMove::start()
{
    const TMoveRequest& r = m_request;
    if (!isUsableDirectoryName(r.directoryName) || r.fromLibrary.isEmpty() || r.toLibrary.isEmpty()) {
        return QStringLiteral("the package cannot be moved");
    }
    const QString source = joined(r.fromLibrary, r.directoryName);
    const QString target = joined(r.toLibrary, r.directoryName);
    if (r.fromLibrary == r.toLibrary) {
        return QStringLiteral("it is in the library %1 already").arg(QDir::toNativeSeparators(r.toLibrary));
    }
    if (!QFileInfo(r.fromLibrary).isDir()) {
        return QStringLiteral("the library %1 that holds it is not available")
            .arg(QDir::toNativeSeparators(r.fromLibrary));
    }
    if (!QFileInfo(r.toLibrary).isDir()) {
        return QStringLiteral("the library %1 is not available").arg(QDir::toNativeSeparators(r.toLibrary));
    }
    // Example: source /lib/game with target library /lib/game/sub gives target /lib/game/sub/game,
    // which starts with "/lib/game/".
    if (QDir::cleanPath(target).startsWith(QDir::cleanPath(source) + QLatin1Char('/'))) {
        return QStringLiteral("a library inside the installation itself cannot hold it");
    }
    const QString fullMarker = joined(source, m_pFilesystem->launcherSettings()->installedPackageMarker());
    // Needs the installed-package marker file inside a real folder; a symlinked package folder is
    // refused.
    if (!QFileInfo(source).isDir() || QFileInfo(source).isSymLink() || !QFileInfo(fullMarker).isFile()) {
        return QStringLiteral("only a completely installed package can be moved; install or update it first");
    }
    // A leftover staging folder blocks the move as much as an existing target does.
    if (entryExists(target) || entryExists(stagingPath(r))) {
        return QStringLiteral("the library %1 holds a folder %2 already")
            .arg(QDir::toNativeSeparators(r.toLibrary), r.directoryName);
    }
    m_pSourceLock = std::make_unique<TPackageFolderLock>(QDir(source));
    m_pTargetLock = std::make_unique<TPackageFolderLock>(QDir(target));
    // Both or neither: when the second lock fails, the first is released too.
    for (TPackageFolderLock* lock : {m_pSourceLock.get(), m_pTargetLock.get()}) {
        if (!lock->tryLock()) {
            const QString reason = lock->failureMessage();
            m_pSourceLock.reset();
            m_pTargetLock.reset();
            return reason;
        }
    }
    // Only a copy needs room; a rename on one file system needs none. m_total also becomes the
    // total in progress reports.
    if (!sameFileSystem(source, r.toLibrary)) {
        m_total = installationSize(source);
        const qint64 available = m_availableSpace(r.toLibrary);
        // A negative answer means unknown and does not refuse. Example: 100,000,000 bytes plus the
        // 16,777,216-byte margin reports a need of 117 MB, rounded up.
        if (available >= 0 && static_cast<quint64>(available) < m_total + SPACE_MARGIN) {
            m_pSourceLock.reset();
            m_pTargetLock.reset();
            return QStringLiteral("it needs %1 MB in %2, where %3 MB are free")
                .arg((m_total + SPACE_MARGIN + 999999) / 1000000)
                .arg(QDir::toNativeSeparators(r.toLibrary))
                .arg(available / 1000000);
        }
    }
    qCInfo(lcInstallation).noquote() << "Moving" << r.packageName << "from" << source << "to" << target;
    // run executes on the thread pool; its result reaches onWorkerFinished through m_watcher.
    m_watcher.setFuture(QtConcurrent::run([this] { return run(); }));
    return {};
}

// Runs on the worker thread. The journal is written before anything changes, so a crash at any
// later step leaves a record for recoverInterruptedMoves.
TInstallationMove::TResult TInstallationMove::run()
{
    const TMoveRequest& r = m_request;
    const TPackageLibraries libraries(m_pFilesystem);
    const QString source = joined(r.fromLibrary, r.directoryName);
    const QString target = joined(r.toLibrary, r.directoryName);
    const QString staging = stagingPath(r);
    const QString journal = journalPath(libraries, r.packageName);
    try {
        writeJournal(journal, r);
        // If the process dies between this rename and setLibraryOf, recovery finds the old library
        // remembered, the source gone and the target present, so it keeps the target.
        if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0) {
            libraries.setLibraryOf(r.packageName, r.toLibrary);
            QFile::remove(journal);
            return {true, QString()};
        }
        const int error = errno;
        // Any error other than EXDEV (different devices) fails with nothing changed, so the
        // journal goes.
        if (error != EXDEV) {
            QFile::remove(journal);
            return {false,
                    QStringLiteral("cannot move %1: %2").arg(QDir::toNativeSeparators(source), systemError(error))};
        }
        // On failure the journal stays while staging remnants remain, so the next start removes
        // them.
        const TResult copied = copyAcross(source, staging, target);
        if (!copied.success) {
            const QStringList leftovers = m_pFilesystem->removeDirectoryAsFarAsPossible(staging);
            if (leftovers.isEmpty()) {
                QFile::remove(journal);
            }
            return copied;
        }
        // If the switch fails, the source is still the installation, so the renamed target is
        // removed and the outer catch reports the failure.
        try {
            libraries.setLibraryOf(r.packageName, r.toLibrary);
        } catch (const std::runtime_error&) {
            // Not switched: the copy is what goes.
            if (m_pFilesystem->removeDirectoryAsFarAsPossible(target).isEmpty()) {
                QFile::remove(journal);
            }
            throw;
        }
        // The old copy goes only after the switch, so some complete copy is always the remembered
        // one.
        const QStringList leftovers = m_pFilesystem->removeDirectoryAsFarAsPossible(source);
        if (!leftovers.isEmpty()) {
            // The journal stays: the next start tries again to remove the old copy.
            qCWarning(lcInstallation).noquote()
                << "The old copy of" << r.packageName
                << "could not be removed completely:" << leftovers.join(QStringLiteral(", "));
            return {true,
                    QStringLiteral("moved; the old copy could not be removed completely from %1")
                        .arg(QDir::toNativeSeparators(source))};
        }
        QFile::remove(journal);
        return {true, QString()};
    } catch (const std::runtime_error& error) {
        return {false, QString::fromStdString(error.what())};
    }
}

TInstallationMove::TResult TInstallationMove::copyAcross(const QString& source, const QString& staging,
                                                         const QString& target)
{
    // Clears a stale staging folder first, so the copy never merges with an earlier attempt.
    m_pFilesystem->removeDirectoryAsFarAsPossible(staging);
    if (!QDir().mkpath(staging)) {
        return {false, QStringLiteral("cannot create %1").arg(QDir::toNativeSeparators(staging))};
    }
    // Relative path to the SHA-256 of the bytes read from the source, used by both checks after
    // the copy.
    std::map<QString, QByteArray> copiedHashes;
    quint64 copied = 0;
    quint64 reported = 0;
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString relative = QDir(source).relativeFilePath(from);
        const QString to = joined(staging, relative);
        const QFileInfo info(from);
        // The link text is copied unchanged, so relative links keep pointing the same relative
        // way. text.left(length) yields a NUL-terminated copy for symlink.
        if (info.isSymLink()) {
            // A link is copied as a link, never what it names.
            const QByteArray link = QFile::encodeName(from);
            QByteArray text(4096, '\0');
            const ssize_t length = ::readlink(link.constData(), text.data(), text.size());
            if (length < 0 || ::symlink(text.left(length).constData(), QFile::encodeName(to).constData()) != 0) {
                return {false, QStringLiteral("cannot copy the link %1").arg(QDir::toNativeSeparators(from))};
            }
        } else if (info.isDir()) {
            // mkpath creates missing parents too, so iteration order does not matter; empty
            // folders are kept as well.
            if (!QDir().mkpath(to)) {
                return {false, QStringLiteral("cannot create %1").arg(QDir::toNativeSeparators(to))};
            }
        } else if (info.isFile()) {
            QFile in(from);
            QFile out(to);
            if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                return {false, QStringLiteral("cannot copy %1").arg(QDir::toNativeSeparators(from))};
            }
            // Hashes the bytes as they are read, so the later check compares the staged file with
            // exactly what was read, without a second read of the source.
            QCryptographicHash hash(QCryptographicHash::Sha256);
            while (!in.atEnd()) {
                const QByteArray block = in.read(COPY_BLOCK);
                if (block.isEmpty() && in.error() != QFileDevice::NoError) {
                    return {false, QStringLiteral("cannot read %1").arg(QDir::toNativeSeparators(from))};
                }
                hash.addData(block);
                if (out.write(block) != block.size()) {
                    return {false,
                            QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(to), out.errorString())};
                }
                copied += static_cast<quint64>(block.size());
                // Reports every 4 MiB copied, from the worker thread; m_total is the estimate from
                // start.
                if (copied - reported >= quint64(4) * COPY_BLOCK) {
                    reported = copied;
                    emit progress(copied, m_total);
                }
            }
            if (!out.flush()) {
                return {false,
                        QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(to), out.errorString())};
            }
            out.close();
            // Only permission bits are carried over after closing; ownership and timestamps are
            // not.
            out.setPermissions(in.permissions());
            copiedHashes[relative] = hash.result();
        } else {
            // Sockets, devices and other special entries are skipped and not staged.
            qCWarning(lcInstallation).noquote() << "Not moving" << from << "which is no file, folder or link";
        }
    }
    // A final report covers the bytes copied since the last 4 MiB step.
    emit progress(copied, m_total);

    // Read back: every file as it was read, and the package's files as its manifest says.
    for (const auto& [relative, expected] : copiedHashes) {
        if (!shared::TSha256Helper::digestsEqual(shared::TSha256Helper::hashFile(joined(staging, relative)),
                                                 expected)) {
            return {false, QStringLiteral("the copy of %1 differs from the original").arg(relative)};
        }
    }
    const std::shared_ptr<TLauncherSettings> settings = m_pFilesystem->launcherSettings();
    const QUrl base = QUrl::fromLocalFile(staging + QLatin1Char('/'));
    // The manifest is read from the staged copy, with staging as base. If it cannot be read, the
    // move is refused rather than left unchecked.
    const TPackageConfigurationReader manifest(
        m_pFilesystem->loadBinaryFileIfExisting(joined(staging, settings->installedPackageMarker())),
        m_pFilesystem->loadBinaryFileIfExisting(joined(staging, settings->assetFileName())), base, base);
    if (!manifest.initializedSuccessfully()) {
        return {false, QStringLiteral("the installed manifest cannot be read; verify the package first")};
    }
    // Each manifest file must have been copied and must match its unpacked hash. Files not in the
    // manifest get only the read-back check.
    for (const TFileInPackage& file : manifest.containedFiles()) {
        const auto found = copiedHashes.find(file.relativeLocalPath());
        if (found == copiedHashes.end() ||
            !shared::TSha256Helper::digestsEqual(found->second, file.unpackedFileMetadata().fileHash())) {
            return {false,
                    QStringLiteral("%1 does not match the installed manifest; verify the package first")
                        .arg(file.relativeLocalPath())};
        }
    }
    // Staging sits in the target library, so this rename stays on one file system.
    if (std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        return {false,
                QStringLiteral("cannot rename %1: %2").arg(QDir::toNativeSeparators(staging), systemError(error))};
    }
    return {true, QString()};
}

// Runs on the object's thread after the worker returns. The locks are released before finished, so
// listeners can act on the package at once.
void TInstallationMove::onWorkerFinished()
{
    m_pSourceLock.reset();
    m_pTargetLock.reset();
    const TResult result = m_watcher.result();
    qCInfo(lcInstallation).noquote() << "Move of" << m_request.packageName << (result.success ? "finished" : "failed:")
                                     << result.message;
    emit finished(result.success, result.message);
}

void TInstallationMove::recoverInterruptedMoves(const std::shared_ptr<TLauncherFilesystemHelper>& filesystem)
{
    try {
        const TPackageLibraries libraries(filesystem);
        const QDir journals(libraries.journalDirectory());
        if (!journals.exists()) {
            return;
        }
        for (const QString& name : journals.entryList({QLatin1Char('*') + JOURNAL_SUFFIX}, QDir::Files)) {
            const QString path = journals.absoluteFilePath(name);
            // Unreadable JSON yields an empty object, whose empty fields fall into the unusable
            // branch below.
            const QJsonObject journal = QJsonDocument::fromJson(filesystem->loadBinaryFileIfExisting(path)).object();
            TMoveRequest r{journal.value(QStringLiteral("package")).toString(),
                           journal.value(QStringLiteral("directory")).toString(),
                           TPackageLibraries::normalized(journal.value(QStringLiteral("from")).toString()),
                           TPackageLibraries::normalized(journal.value(QStringLiteral("to")).toString())};
            if (r.packageName.isEmpty() || !isUsableDirectoryName(r.directoryName) || r.fromLibrary.isEmpty() ||
                r.toLibrary.isEmpty() || r.fromLibrary == r.toLibrary) {
                qCWarning(lcInstallation).noquote() << "Ignoring the unusable move journal" << path;
                QFile::remove(path);
                continue;
            }
            const QString source = joined(r.fromLibrary, r.directoryName);
            const QString target = joined(r.toLibrary, r.directoryName);
            // A folder held by another process skips this journal until the next start.
            TPackageFolderLock sourceLock{QDir(source)};
            TPackageFolderLock targetLock{QDir(target)};
            if (!sourceLock.tryLock() || !targetLock.tryLock()) {
                qCWarning(lcInstallation).noquote()
                    << "The interrupted move of" << r.packageName << "is settled later:" << sourceLock.failureMessage()
                    << targetLock.failureMessage();
                continue;
            }
            // The remembered library says which copy is the installation.
            QString keep;
            // The remembered library wins when its copy exists, or when neither copy does.
            // Otherwise the other copy is kept. Example: renamed but not switched means from is
            // remembered and the source is missing while the target exists, so the target is kept.
            if (libraries.libraryOf(r.packageName) == r.toLibrary) {
                keep = entryExists(target) || !entryExists(source) ? target : source;
            } else {
                keep = entryExists(source) || !entryExists(target) ? source : target;
            }
            const QString drop = keep == target ? source : target;
            // Rewritten so the remembered library matches the kept copy, even when that copy was
            // not the remembered one.
            libraries.setLibraryOf(r.packageName, keep == target ? r.toLibrary : r.fromLibrary);
            // The staging folder is always cleared; the dropped copy is removed only if present.
            QStringList leftovers = filesystem->removeDirectoryAsFarAsPossible(stagingPath(r));
            if (entryExists(drop)) {
                leftovers << filesystem->removeDirectoryAsFarAsPossible(drop);
            }
            qCInfo(lcInstallation).noquote()
                << "Interrupted move of" << r.packageName << "settled: it stays in" << keep;
            // The journal goes only when nothing is left; otherwise the next start repeats this.
            if (leftovers.isEmpty()) {
                QFile::remove(path);
            } else {
                qCWarning(lcInstallation).noquote() << "Left of the interrupted move of" << r.packageName << ":"
                                                    << leftovers.join(QStringLiteral(", "));
            }
        }
    } catch (const std::runtime_error& error) {
        // A runtime_error ends the whole pass; the remaining journals wait for the next start.
        qCWarning(lcInstallation) << "Settling an interrupted move failed:" << error.what();
    }
}

} // namespace korvane::launcher
