// The installation manager's view of the disk: where a package lives, which
// executable starts it, the marker files that record its state, and removal.
#include "installation/installationlog.h"
#include "installation/installationmanager.h"

#include "configuration/launcherconfigurationreader.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/launchersettings.h"
#include "configuration/package.h"
#include "configuration/packagelibraries.h"
#include "installation/installationmove.h"
#include "installation/localchunksource.h"
#include "installation/packagefolderlock.h"
#include "installation/packagepreload.h"
#include "installation/preloadcache.h"
#include "shared/sha256.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>
#include <stdexcept>

namespace korvane::launcher {

namespace {

const QString ASSET_VERSION_ALWAYS_UPDATE = QStringLiteral("1");
const QString MARKER_TEMPORARY_SUFFIX = QStringLiteral(".tmp");

// True when path lies strictly below base (both cleaned, absolute).
bool isStrictlyInside(const QString& path, const QString& base)
{
    // The trailing slash keeps a sibling from counting as inside: with base "/lib/ab", the path
    // "/lib/abc" fails because the prefix is "/lib/ab/". The size test rejects the bare prefix
    // itself, so the base is never inside itself.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return path.startsWith(prefix) && path.size() > prefix.size();
}

QUrl localDirectoryUrl(const QDir& directory)
{
    // The trailing slash makes the URL name the directory itself, so relative URLs resolved
    // against it land inside the directory instead of replacing its last path segment.
    return QUrl::fromLocalFile(directory.absolutePath() + QLatin1Char('/'));
}

// Gives an empty signature when the package has no matching configuration; writeMarkerSignature
// treats an empty signature as "remove the one beside the marker".
QByteArray packageSignatureOf(const TPackage& package)
{
    const TPackageConfigurationReader* target = package.matchingPackageConfiguration();
    return target != nullptr ? target->packageSignature() : QByteArray();
}

QByteArray assetSignatureOf(const TPackage& package)
{
    const TPackageConfigurationReader* target = package.matchingPackageConfiguration();
    return target != nullptr ? target->assetSignature() : QByteArray();
}

// The marker files of one installation directory.
struct TMarkerPaths
{
    // Each path comes from absoluteFilePath on the installation directory, with the file names the
    // launcher settings give.
    TMarkerPaths(const QDir& directory, const TLauncherSettings& settings)
        : full(directory.absoluteFilePath(settings.installedPackageMarker())),
          partial(directory.absoluteFilePath(settings.partiallyInstalledPackageMarker())),
          assets(directory.absoluteFilePath(settings.assetFileName()))
    { }

    QString full;
    QString partial;
    QString assets;
};

} // namespace

// The launcher package is always usable, since getPackageDirectory maps it to the application base
// directory and never combines its name with a library. For any other package the name, with its
// suffix removed, must not be empty, "." or "..", absolute, or contain either slash, so that
// combining it with a library path always gives a folder directly inside that library; "../x" and
// "a/b" are both refused.
bool TInstallationManager::isPackageDirectoryUsable(const std::shared_ptr<TPackage>& package) const
{
    if (!package) {
        return false;
    }
    if (package->isLauncherPackage()) {
        return true;
    }
    // The server's name, before the launcher added its folder suffix.
    QString name = package->directoryName();
    if (name.endsWith(TPackage::DIRECTORY_SUFFIX)) {
        name.chop(TPackage::DIRECTORY_SUFFIX.size());
    }
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
        !QDir::isAbsolutePath(name) && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// A package needs a matching configuration and a usable directory name to be managed; only the
// second failure is logged, because a package without a matching build is ordinary.
bool TInstallationManager::isManageable(const std::shared_ptr<TPackage>& package) const
{
    if (!package || !package->matchingPackageConfiguration()) {
        return false;
    }
    if (!isPackageDirectoryUsable(package)) {
        qCWarning(lcInstallation) << "Package " << package->packageName() << " has an unusable directory name "
                                  << package->directoryName() << ", it is ignored on this machine.";
        return false;
    }
    return true;
}

// The opposite case to isManageable: a package with no matching build whose folder still holds
// either marker. determineInstallationStatus reports such a package as Unknown instead of
// NotInstalled.
bool TInstallationManager::isInstalledWithoutBuild(const std::shared_ptr<TPackage>& package) const
{
    if (!package || package->matchingPackageConfiguration() || !isPackageDirectoryUsable(package)) {
        return false;
    }
    const TMarkerPaths markers(getPackageDirectory(package), *m_pLauncherFilesystemHelper->launcherSettings());
    return m_pLauncherFilesystemHelper->fileExists(markers.full) ||
        m_pLauncherFilesystemHelper->fileExists(markers.partial);
}

// The package must not be null, since it is dereferenced at once. Only the packages directory of
// the default library is created on demand; for any other library the path is only combined,
// without touching the disk.
QDir TInstallationManager::getPackageDirectory(const std::shared_ptr<TPackage>& package) const
{
    if (package->isLauncherPackage()) {
        return m_pLauncherFilesystemHelper->getApplicationBaseDirectory();
    }
    const QString library = m_pLibraries->libraryOf(package->packageName());
    if (library == m_pLibraries->defaultLibrary()) {
        const QDir packages = m_pLauncherFilesystemHelper->getOrCreatePackagesDirectory();
        return QDir(m_pLauncherFilesystemHelper->combinePath({packages.absolutePath(), package->directoryName()}));
    }
    // Another library is never created here: on a drive that is not plugged in,
    // that would put the package on the system drive instead.
    return QDir(m_pLauncherFilesystemHelper->combinePath({library, package->directoryName()}));
}

// Returns an empty string for a null package and for the launcher package, which belongs to no
// library.
QString TInstallationManager::getPackageLibrary(const std::shared_ptr<TPackage>& package) const
{
    if (!package || package->isLauncherPackage()) {
        return {};
    }
    return m_pLibraries->libraryOf(package->packageName());
}

bool TInstallationManager::isPackageLibraryAvailable(const std::shared_ptr<TPackage>& package) const
{
    // A null package and the launcher package count as available, so callers only stop on a real
    // library that isAvailable rejects.
    return !package || package->isLauncherPackage() || m_pLibraries->isAvailable(getPackageLibrary(package));
}

// Returns null and, when refusal is given, stores the reason in it, for a package that cannot be
// moved or has a run in progress. Otherwise the move carries the package's current library as its
// source and the given library as its target.
std::unique_ptr<TInstallationMove> TInstallationManager::createMove(const std::shared_ptr<TPackage>& package,
                                                                    const QString& library, QString* refusal) const
{
    QString reason;
    if (!package || package->isLauncherPackage() || !isPackageDirectoryUsable(package)) {
        reason = QStringLiteral("the package cannot be moved");
    } else if (isInstallationInProgress(package)) {
        reason = QStringLiteral("it is being installed, updated or verified; try again when that has finished");
    }
    if (!reason.isEmpty()) {
        if (refusal) {
            *refusal = reason;
        }
        return {};
    }
    return std::make_unique<TInstallationMove>(
        m_pLauncherFilesystemHelper,
        TMoveRequest{package->packageName(), package->directoryName(), getPackageLibrary(package), library});
}

void TInstallationManager::setInstallLibrary(const QString& library)
{
    // An empty library after normalizing makes chooseLibraryForNewInstallation fall back to the
    // libraries' own install library.
    m_installLibrary = TPackageLibraries::normalized(library);
}

bool TInstallationManager::checkLibraryAvailable(const std::shared_ptr<TPackage>& package)
{
    // The library shown on the package is refreshed before checking, so even a refused package
    // shows which library it waits for and whether that library is reachable.
    updateLibraryOf(package);
    if (isPackageLibraryAvailable(package)) {
        return true;
    }
    const QString reason = QStringLiteral("the library %1 that holds it is not available; connect its drive and try "
                                          "again")
                               .arg(QDir::toNativeSeparators(getPackageLibrary(package)));
    qCWarning(lcInstallation).noquote() << "Package" << package->packageName() << "is left alone:" << reason;
    package->setLocalPackageStatus(EPackageStatus::Unknown);
    emit runRefused(package, reason);
    return false;
}

bool TInstallationManager::chooseLibraryForNewInstallation(const std::shared_ptr<TPackage>& package)
{
    // Installed, partial, unknown and launcher packages keep the library they already have; only a
    // package with no installation at all is placed.
    if (package->isLauncherPackage() || determineInstallationStatus(package) != EPackageStatus::NotInstalled) {
        return true;
    }
    const QString target = m_installLibrary.isEmpty() ? m_pLibraries->installLibrary() : m_installLibrary;
    if (target == getPackageLibrary(package)) {
        return true;
    }
    if (!m_pLibraries->isAvailable(target)) {
        // Not into another library instead: the player chose this one.
        const QString reason = QStringLiteral("the library %1 for new installations is not available; connect its "
                                              "drive or choose another library")
                                   .arg(QDir::toNativeSeparators(target));
        qCWarning(lcInstallation).noquote() << "Package" << package->packageName() << "is not installed:" << reason;
        emit runRefused(package, reason);
        return false;
    }
    qCInfo(lcInstallation).noquote() << "Package" << package->packageName() << "is installed into the library"
                                     << target;
    // The choice is recorded before anything is installed, so getPackageDirectory for this package
    // now resolves into the target library.
    m_pLibraries->setLibraryOf(package->packageName(), target);
    updateLibraryOf(package);
    return true;
}

void TInstallationManager::updateLibraryOf(const std::shared_ptr<TPackage>& package) const
{
    // Null packages, the launcher package and unusable names are left as they are.
    if (package && !package->isLauncherPackage() && isPackageDirectoryUsable(package)) {
        const QString library = getPackageLibrary(package);
        package->setLibrary(library, m_pLibraries->isAvailable(library));
    }
}

QString TInstallationManager::getPackageExecutable(const std::shared_ptr<TPackage>& package) const
{
    if (!isManageable(package)) {
        return {};
    }
    // No executable is returned for an unmanageable package or an empty relative path.
    const QString relative = package->matchingPackageConfiguration()->relativeExecutablePath();
    if (relative.isEmpty()) {
        return {};
    }
    // The manifest comes from the server: whatever it names must stay a file of
    // this package, never something elsewhere on the machine.
    const QString base = QDir::cleanPath(getPackageDirectory(package).absolutePath());
    // With base "/lib/game", the relative path "../other/run" cleans to "/lib/other/run", which is
    // not inside the base and is refused; "." cleans to the base itself and is refused by the
    // strict check too.
    const QString full = QDir::cleanPath(base + QLatin1Char('/') + relative);
    if (QDir::isAbsolutePath(relative) || !isStrictlyInside(full, base)) {
        qCWarning(lcInstallation) << "Package " << package->packageName() << " names the executable " << relative
                                  << " outside its folder, it is not started.";
        return {};
    }
    return full;
}

QStringList TInstallationManager::getPackageExecutableParameters(const std::shared_ptr<TPackage>& package) const
{
    // A null or unmatched package gives an empty list.
    if (!package || !package->matchingPackageConfiguration()) {
        return {};
    }
    return package->matchingPackageConfiguration()->executableParameters();
}

std::shared_ptr<TPackage> TInstallationManager::getPackageForExecutablePath(const QString& path) const
{
    if (!m_pConfiguration || path.isEmpty()) {
        return {};
    }
    // Only cleaned paths that are exactly equal match, so a path reached through a link or spelled
    // differently does not; the first package in configuration order wins.
    const QString wanted = QDir::cleanPath(path);
    for (const std::shared_ptr<TPackage>& package : m_pConfiguration->packages()) {
        const QString executable = getPackageExecutable(package);
        if (!executable.isEmpty() && QDir::cleanPath(executable) == wanted) {
            return package;
        }
    }
    return {};
}

EPackageStatus TInstallationManager::determineInstallationStatus(const std::shared_ptr<TPackage>& package) const
{
    if (!isManageable(package)) {
        // An unmanageable package reports Unknown when it still has a marker on disk and
        // NotInstalled when it has none.
        return isInstalledWithoutBuild(package) ? EPackageStatus::Unknown : EPackageStatus::NotInstalled;
    }
    if (!isPackageLibraryAvailable(package)) {
        // What is on that drive cannot be looked at: neither installed nor not.
        return EPackageStatus::Unknown;
    }
    const TPackageConfigurationReader& target = *package->matchingPackageConfiguration();
    const QDir directory = getPackageDirectory(package);
    const TMarkerPaths markers(directory, *m_pLauncherFilesystemHelper->launcherSettings());

    // The full marker is checked before the partial one, so a folder holding both reads as
    // installed.
    if (m_pLauncherFilesystemHelper->fileExists(markers.full)) {
        if (!markersVerified(markers.full, markers.assets)) {
            // Repaired by the next update, which then trusts nothing installed.
            return EPackageStatus::PartiallyInstalled;
        }
        const QByteArray installedPackage = m_pLauncherFilesystemHelper->loadBinaryFileIfExisting(markers.full);
        const QByteArray installedAssets = m_pLauncherFilesystemHelper->loadBinaryFileIfExisting(markers.assets);
        // The markers hold the manifests as they were fetched: the same bytes
        // name the same versions, without reading a manifest of many thousand
        // files again at every start.
        const bool sameManifests =
            installedPackage == target.rawPackageJsonData() && installedAssets == target.rawAssetJsonData();
        // Only when the bytes differ are the installed manifests parsed and their combined version
        // compared; equal versions with different bytes fall through to the asset-version check
        // below.
        if (!sameManifests &&
            TPackageConfigurationReader(installedPackage, installedAssets, localDirectoryUrl(directory),
                                        localDirectoryUrl(directory))
                    .combinedPackageAndAssetVersion() != target.combinedPackageAndAssetVersion()) {
            return EPackageStatus::UpdateAvailable;
        }
        // Asset version "1" is what publishers ship while assets are still in
        // flux: such a package is always offered a (fast) update.
        return target.assetVersion() == ASSET_VERSION_ALWAYS_UPDATE ? EPackageStatus::UpdateAvailable
                                                                    : EPackageStatus::UpToDate;
    }
    if (m_pLauncherFilesystemHelper->fileExists(markers.partial)) {
        // A partial marker is taken at its word here, without markersVerified.
        return EPackageStatus::PartiallyInstalled;
    }
    return EPackageStatus::NotInstalled;
}

void TInstallationManager::determineUpdateAndDefaultStatusOfCurrentPackages()
{
    // Only one default is set: the first package in configuration order that is installed in some
    // state and has the default marker; markers in later folders are not looked at.
    bool defaultFound = false;
    for (const std::shared_ptr<TPackage>& package : m_pConfiguration->packages()) {
        const EPackageStatus status = determineInstallationStatus(package);
        // Statuses and libraries are stored on every package, including those that are skipped for
        // the default search.
        updateLibraryOf(package);
        package->setLocalPackageStatus(status);
        if (defaultFound || status == EPackageStatus::NotInstalled || status == EPackageStatus::Unknown) {
            continue;
        }
        if (m_pLauncherFilesystemHelper->fileExists(
                getPackageDirectory(package).absoluteFilePath(DEFAULT_PACKAGE_MARKER))) {
            package->setIsDefaultPackage(true);
            defaultFound = true;
        }
    }
}

void TInstallationManager::refreshPackageStatuses()
{
    // Does nothing until a configuration has been loaded.
    if (m_pConfiguration) {
        determineUpdateAndDefaultStatusOfCurrentPackages();
    }
}

// Every package's status is refreshed on the way. A null package clears the default from every
// reachable folder and sets none.
void TInstallationManager::setDefaultPackage(const std::shared_ptr<TPackage>& package)
{
    if (!m_pConfiguration) {
        return;
    }
    try {
        for (const std::shared_ptr<TPackage>& each : m_pConfiguration->packages()) {
            each->setLocalPackageStatus(determineInstallationStatus(each));
            if (isPackageDirectoryUsable(each) && isPackageLibraryAvailable(each)) {
                // Folders on libraries that are not available are left as they are; only the
                // in-memory flag is cleared for them.
                m_pLauncherFilesystemHelper->removeFileOrDirectory(
                    getPackageDirectory(each).absoluteFilePath(DEFAULT_PACKAGE_MARKER));
            }
            each->setIsDefaultPackage(false);
        }
        if (package && isPackageDirectoryUsable(package) && isPackageLibraryAvailable(package)) {
            // The new default marker is an empty file; only its presence is read by
            // determineUpdateAndDefaultStatusOfCurrentPackages.
            writeMarkerAtomically(getPackageDirectory(package).absoluteFilePath(DEFAULT_PACKAGE_MARKER), QByteArray());
            package->setIsDefaultPackage(true);
        }
    } catch (const std::runtime_error& error) {
        // A failed remove or write stops the loop where it is, so some packages may already have
        // lost their marker and the chosen one may not have it yet.
        emit diskAccessFailed(QString::fromStdString(error.what()));
    }
}

std::shared_ptr<TPackage> TInstallationManager::getDefaultPackage() const
{
    if (!m_pConfiguration) {
        return {};
    }
    // Returns the first package flagged as default, or null when none is.
    for (const std::shared_ptr<TPackage>& package : m_pConfiguration->packages()) {
        if (package->isDefaultPackage()) {
            return package;
        }
    }
    return {};
}

std::shared_ptr<TLocalChunkSource> TInstallationManager::localChunkSourceFor(
    const std::shared_ptr<TPackage>& package) const
{
    // The package must not be null, since it is dereferenced below.
    auto source = std::make_shared<TLocalChunkSource>(m_pLauncherFilesystemHelper);
    // A pre-load of exactly the release being installed comes first.
    const TPackageConfigurationReader* target = package->matchingPackageConfiguration();
    if (target != nullptr && !package->isLauncherPackage()) {
        const TPreloadCache cache(preloadCacheDirectory(package));
        // The cache is accepted only when it records the SHA-256 of the exact raw package manifest
        // bytes about to be installed, so a pre-load of any other release is ignored.
        if (cache.exists() && cache.isFor(shared::TSha256Helper::hash(target->rawPackageJsonData()))) {
            qCInfo(lcInstallation) << "chunks pre-loaded for " << package->packageName() << " are taken from "
                                   << cache.directory();
            source->addCacheDirectory(QDir(cache.directory()));
        }
    }
    if (!m_pConfiguration) {
        return source;
    }
    for (const std::shared_ptr<TPackage>& other : m_pConfiguration->packages()) {
        // Skipped: null entries, the package itself, the launcher, packages with unusable names,
        // and every package for which findInstallation returns something.
        if (!other || *other == *package || other->isLauncherPackage() || !isPackageDirectoryUsable(other) ||
            findInstallation(other)) {
            continue;
        }
        const QDir directory = getPackageDirectory(other);
        const TMarkerPaths markers(directory, *m_pLauncherFilesystemHelper->launcherSettings());
        // Only a complete installation vouches for its files (and even then each
        // copy is checked against its digest when read).
        if (!m_pLauncherFilesystemHelper->fileExists(markers.full)) {
            continue;
        }
        // This read also passes the markers through markersVerified; an unverified or unreadable
        // installation gives a reader that fails initializedSuccessfully and is not offered.
        const TPackageConfigurationReader installed = readPackageConfigurationFromInstallationDirectory(directory);
        if (installed.initializedSuccessfully()) {
            qCInfo(lcInstallation) << "chunks of " << other->packageName() << " may be reused for "
                                   << package->packageName();
            source->addInstalledPackage(directory, installed);
        }
    }
    return source;
}

// The full marker is preferred over the partial one, and the asset copy is paired with either.
// When neither marker exists, or verification fails, a default-constructed reader is returned.
TPackageConfigurationReader TInstallationManager::readPackageConfigurationFromInstallationDirectory(
    const QDir& directory) const
{
    const std::shared_ptr<TLauncherSettings> settings = m_pLauncherFilesystemHelper->launcherSettings();
    qCInfo(lcInstallation) << "readPackageConfigurationFromInstallationDirectory m_pLauncherFilesystemHelper: "
                           << m_pLauncherFilesystemHelper.get() << " launcherSettings: " << settings.get()
                           << " installedPackageMarker: " << settings->installedPackageMarker()
                           << " partiallyInstalledPackageMarker: " << settings->partiallyInstalledPackageMarker();
    const TMarkerPaths markers(directory, *settings);
    QString marker;
    if (m_pLauncherFilesystemHelper->fileExists(markers.full)) {
        qCInfo(lcInstallation) << "FullInstallationMarker " << markers.full << markers.assets;
        marker = markers.full;
    } else if (m_pLauncherFilesystemHelper->fileExists(markers.partial)) {
        qCInfo(lcInstallation) << "PartialInstallationMarker " << markers.partial << markers.assets;
        marker = markers.partial;
    } else {
        return {};
    }
    if (!markersVerified(marker, markers.assets)) {
        return {};
    }
    return TPackageConfigurationReader(m_pLauncherFilesystemHelper->loadBinaryFileIfExisting(marker),
                                       m_pLauncherFilesystemHelper->loadBinaryFileIfExisting(markers.assets),
                                       localDirectoryUrl(directory), localDirectoryUrl(directory));
}

bool TInstallationManager::markersVerified(const QString& marker, const QString& assets) const
{
    // With the verifier disabled, every marker passes without its signature being read.
    if (!m_releaseVerifier.isEnabled()) {
        return true;
    }
    for (const QString& path : {marker, assets}) {
        // The asset copy is optional and is skipped when missing; the marker itself is always
        // verified, whatever loadBinaryFileIfExisting gives for it.
        if (path == assets && !m_pLauncherFilesystemHelper->fileExists(assets)) {
            continue;
        }
        QString reason;
        // Each file is checked against the signature stored at signaturePath beside it; the first
        // failure stops the check and is logged with its reason.
        if (!m_releaseVerifier.verify(
                m_pLauncherFilesystemHelper->loadBinaryFileIfExisting(path),
                m_pLauncherFilesystemHelper->loadBinaryFileIfExisting(shared::TReleaseVerifier::signaturePath(path)),
                &reason)) {
            qCCritical(lcInstallation).noquote() << "Not trusting the installed" << path << "because" << reason;
            return false;
        }
    }
    return true;
}

// An empty signature removes one left beside the marker, which would not match.
void TInstallationManager::writeMarkerSignature(const QString& markerPath, const QByteArray& signature) const
{
    const QString path = shared::TReleaseVerifier::signaturePath(markerPath);
    if (!signature.isEmpty()) {
        writeMarkerAtomically(path, signature);
    } else if (m_pLauncherFilesystemHelper->fileExists(path)) {
        m_pLauncherFilesystemHelper->removeFileOrDirectory(path);
    }
}

void TInstallationManager::writeSignedMarker(const QString& path, const QByteArray& data,
                                             const QByteArray& signature) const
{
    // The data goes first and its signature second, so until the second write finishes the new
    // data can stand beside the old signature.
    writeMarkerAtomically(path, data);
    writeMarkerSignature(path, signature);
}

void TInstallationManager::moveSignedMarker(const QString& from, const QString& to) const
{
    // The signature travels with its marker. When the source has none, any signature already at
    // the destination is removed so that it cannot pair with the moved marker.
    m_pLauncherFilesystemHelper->moveFileOrDirectory(from, to);
    const QString source = shared::TReleaseVerifier::signaturePath(from);
    if (m_pLauncherFilesystemHelper->fileExists(source)) {
        m_pLauncherFilesystemHelper->moveFileOrDirectory(source, shared::TReleaseVerifier::signaturePath(to));
    } else {
        writeMarkerSignature(to, QByteArray());
    }
}

void TInstallationManager::writeAssetCopy(const TPackage& package, const QString& path,
                                          const QByteArray& assetJson) const
{
    // An empty asset manifest leaves the existing asset copy and its signature untouched.
    if (!assetJson.isEmpty()) {
        writeSignedMarker(path, assetJson, assetSignatureOf(package));
    }
}

void TInstallationManager::writeMarkerAtomically(const QString& path, const QByteArray& data) const
{
    // A crash while writing must leave the old marker or the new one, never a
    // cut one: a cut full marker would read as an installation of no files.
    const QString temporary = path + MARKER_TEMPORARY_SUFFIX;
    // Whatever a crash (or anyone) left there goes first: writing into a FIFO
    // would block, and through a link would write elsewhere. A folder stays
    // (the write then fails and says so).
    const shared::TFileSystemHelper::TEntryStatus leftover = shared::TFileSystemHelper::entryStatus(temporary);
    if (leftover.exists && !leftover.directory) {
        m_pLauncherFilesystemHelper->removeFileOrDirectory(temporary);
    }
    // Both writes use the same temporary path, so at most one temporary per marker is ever left
    // behind.
    m_pLauncherFilesystemHelper->writeBinaryFileWithPath(temporary, data);
    // QFile::encodeName converts both paths to the local file-name encoding std::rename expects.
    // On failure the temporary is removed and a runtime_error is thrown, which setDefaultPackage
    // reports through diskAccessFailed.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        throw std::runtime_error(("Failed to replace file " + path).toStdString());
    }
}

void TInstallationManager::markPackageAsPartiallyInstalled(const std::shared_ptr<TPackage>& package,
                                                           const QByteArray& packageJson, const QByteArray& assetJson)
{
    qCInfo(lcInstallation) << "markPackageAsPartiallyInstalled: " << package->packageName();
    const TMarkerPaths markers(getPackageDirectory(package), *m_pLauncherFilesystemHelper->launcherSettings());
    if (m_pLauncherFilesystemHelper->fileExists(markers.full)) {
        // Keeps the installed manifest, so an interrupted update still knows
        // which files it started from.
        moveSignedMarker(markers.full, markers.partial);
    } else if (!m_pLauncherFilesystemHelper->fileExists(markers.partial)) {
        // An existing partial marker is kept as it is, so it still names the manifest of the first
        // interrupted run; only a folder with no marker at all gets the new manifest.
        writeSignedMarker(markers.partial, packageJson, packageSignatureOf(*package));
    }
    // The asset copy is replaced in all three cases, so after moving a full marker the folder
    // holds the old package manifest beside the new asset manifest.
    writeAssetCopy(*package, markers.assets, assetJson);
    package->setLocalPackageStatus(EPackageStatus::PartiallyInstalled);
}

void TInstallationManager::updatePartiallyInstalledPackage(const std::shared_ptr<TPackage>& package,
                                                           const QByteArray& packageJson, const QByteArray& assetJson)
{
    qCInfo(lcInstallation) << "updatePartiallyInstalledPackage: " << package->packageName();
    const TMarkerPaths markers(getPackageDirectory(package), *m_pLauncherFilesystemHelper->launcherSettings());
    if (m_pLauncherFilesystemHelper->fileExists(markers.full)) {
        // Unlike markPackageAsPartiallyInstalled, the partial marker is always overwritten here
        // with the new manifest and signature.
        moveSignedMarker(markers.full, markers.partial);
    }
    writeSignedMarker(markers.partial, packageJson, packageSignatureOf(*package));
    writeAssetCopy(*package, markers.assets, assetJson);
    package->setLocalPackageStatus(EPackageStatus::PartiallyInstalled);
}

void TInstallationManager::markPackageAsFullyInstalled(const std::shared_ptr<TPackage>& package,
                                                       const QByteArray& packageJson, const QByteArray& assetJson)
{
    qCInfo(lcInstallation) << "markPackageAsFullyInstalled: " << package->packageName();
    const TMarkerPaths markers(getPackageDirectory(package), *m_pLauncherFilesystemHelper->launcherSettings());
    // The full marker first: a crash in between leaves both, and the full one
    // (checked first) is right, where no marker at all would read as not installed.
    writeSignedMarker(markers.full, packageJson, packageSignatureOf(*package));
    if (m_pLauncherFilesystemHelper->fileExists(markers.partial)) {
        m_pLauncherFilesystemHelper->removeFileOrDirectory(markers.partial);
        // The partial marker's signature is removed with it, so no stray signature is left to pair
        // with a later partial marker.
        writeMarkerSignature(markers.partial, QByteArray());
    }
    writeAssetCopy(*package, markers.assets, assetJson);
    package->setLocalPackageStatus(EPackageStatus::UpToDate);
}

bool TInstallationManager::uninstallPackage(const std::shared_ptr<TPackage>& package)
{
    // Refused, in this order: null, launcher or unusable packages, then packages with a run in
    // progress, then packages whose library is not available.
    if (!package || package->isLauncherPackage() || !isPackageDirectoryUsable(package)) {
        qCWarning(lcInstallation) << "uninstallPackage: refused for " << (package ? package->packageName() : QString());
        return false;
    }
    if (isInstallationInProgress(package)) {
        qCWarning(lcInstallation) << "uninstallPackage: a run is in progress for " << package->packageName();
        return false;
    }
    if (!checkLibraryAvailable(package)) {
        return false;
    }
    const QString packages = QDir::cleanPath(getPackageLibrary(package));
    const QString directory = QDir::cleanPath(packages + QLatin1Char('/') + package->directoryName());
    // Only a folder directly inside its library, never that folder itself.
    if (!isStrictlyInside(directory, packages) || QFileInfo(directory).absolutePath() != packages) {
        qCWarning(lcInstallation) << "uninstallPackage: " << directory << " is not inside " << packages;
        return false;
    }
    // The lock is held until this function returns, when the unique_ptr releases it; without it
    // nothing is removed.
    const std::unique_ptr<TPackageFolderLock> lock = lockPackageFolder(package);
    if (!lock) {
        return false;
    }
    qCInfo(lcInstallation) << "uninstallPackage: " << package->packageName() << " " << directory;
    QStringList leftovers;
    // Failures are collected instead of thrown, so one entry that cannot be deleted does not stop
    // the others from being reported.
    const auto removeEntry = [&](const QString& path) {
        try {
            m_pLauncherFilesystemHelper->deleteFileWithPath(path);
        } catch (const std::runtime_error&) {
            leftovers << path;
        }
    };
    const QFileInfo folder(directory);
    const QString fullMarker =
        directory + QLatin1Char('/') + m_pLauncherFilesystemHelper->launcherSettings()->installedPackageMarker();
    // A plain file standing where the folder should be is removed the same way.
    if (folder.isSymLink() || (folder.exists() && !folder.isDir())) {
        // A link in its place is removed itself; nothing it points to is touched.
        removeEntry(directory);
    } else if (folder.exists()) {
        // The full marker first: whatever else stays behind, the package must
        // not read as installed. When the marker itself cannot go, nothing else
        // is touched, so that the installation stays whole and playable.
        const QFileInfo marker(fullMarker);
        if (marker.isSymLink() || marker.isFile()) {
            removeEntry(fullMarker);
        }
        // Only when the full marker went, or there was none, is the rest of the folder removed;
        // any leftovers it reports replace the empty list.
        if (leftovers.isEmpty()) {
            leftovers = m_pLauncherFilesystemHelper->removeDirectoryAsFarAsPossible(directory);
        }
    }
    for (const QString& leftover : leftovers) {
        qCWarning(lcInstallation) << "uninstallPackage: could not remove " << leftover;
    }
    if (!leftovers.isEmpty()) {
        qCWarning(lcInstallation) << "uninstallPackage: " << package->packageName() << " was not removed completely, "
                                  << leftovers.size() << " entries are left in " << directory;
    }
    // A pre-load has nothing left to build on.
    for (const auto& preload : m_preloads) {
        if (*preload->package() == *package) {
            preload->pause();
        }
    }
    // The pre-load cache is removed even when the folder could not be removed completely.
    TPreloadCache(preloadCacheDirectory(package)).remove();
    package->setIsDefaultPackage(false);
    // Counts as removed only when nothing was left over and no entry, not even a dangling link,
    // remains at the path.
    const bool removed = leftovers.isEmpty() && !QFileInfo::exists(directory) && !QFileInfo(directory).isSymLink();
    if (removed) {
        // Installed again, it goes where new installations go.
        try {
            // An empty library clears the package's assignment; a failure to record that is only
            // logged and does not change the result.
            m_pLibraries->setLibraryOf(package->packageName(), QString());
        } catch (const std::runtime_error& error) {
            qCWarning(lcInstallation) << "uninstallPackage: " << error.what();
        }
        updateLibraryOf(package);
    }
    package->setLocalPackageStatus(determineInstallationStatus(package));
    return removed;
}

} // namespace korvane::launcher
