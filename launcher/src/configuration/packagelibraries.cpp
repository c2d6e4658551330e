/*
 * Keeps the package library folders, the library each package lives in and the library new
 * installs go to, all in the launcher's user settings. The default library is the packages
 * directory from the filesystem helper; it is never stored, so choosing it removes the key, and
 * only added libraries and other choices are written. Each path passes through normalized before
 * it is compared or stored, so two spellings of one folder match. Each write opens the settings
 * anew and ends in save, which throws std::runtime_error when the store reports an error after
 * syncing.
 */
#include "configuration/packagelibraries.h"

#include "configuration/launcherfilesystemhelper.h"
#include "shared/launcheruserstore.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <stdexcept>

namespace korvane::launcher {

namespace {

const QString LIBRARIES_KEY = QStringLiteral("libraries");
const QString INSTALL_LIBRARY_KEY = QStringLiteral("installLibrary");
const QString PACKAGE_LIBRARY_GROUP = QStringLiteral("packageLibraries");

// Package names come from the server: encoded, no name can reach another key
// or group of the store.
QString packageKey(const QString& packageName)
{
    // Percent-encoding turns a name such as "a/b" into "a%2Fb", so a slash cannot open a subgroup.
    return PACKAGE_LIBRARY_GROUP + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(packageName));
}

void save(QSettings& settings)
{
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        throw std::runtime_error(("Failed to write the user settings " + settings.fileName()).toStdString());
    }
}

} // namespace

TPackageLibraries::TPackageLibraries(std::shared_ptr<TLauncherFilesystemHelper> filesystem)
    : m_pFilesystem(std::move(filesystem))
{ }

QString TPackageLibraries::normalized(const QString& path)
{
    if (path.isEmpty()) {
        return {};
    }
    // A relative path resolves against the working directory, and cleanPath drops "." and ".."
    // parts and a trailing separator, e.g. "/games/./lib/../lib/" gives "/games/lib".
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString TPackageLibraries::defaultLibrary() const
{
    return normalized(m_pFilesystem->getOrCreatePackagesDirectory().absolutePath());
}

QStringList TPackageLibraries::addedLibraries() const
{
    QStringList result;
    // Stored entries are normalized, empty ones dropped and duplicates kept once, in their stored
    // order.
    const QStringList saved = shared::openLauncherUserSettings()->value(LIBRARIES_KEY).toStringList();
    for (const QString& each : saved) {
        const QString library = normalized(each);
        if (!library.isEmpty() && !result.contains(library)) {
            result << library;
        }
    }
    return result;
}

QStringList TPackageLibraries::libraries() const
{
    // The default library always comes first, even when it was also stored as an added one.
    QStringList result{defaultLibrary()};
    for (const QString& library : addedLibraries()) {
        if (!result.contains(library)) {
            result << library;
        }
    }
    return result;
}

void TPackageLibraries::addLibrary(const QString& path) const
{
    const QString library = normalized(path);
    // A path already known, the default included, leaves the settings unwritten.
    if (library.isEmpty() || libraries().contains(library)) {
        return;
    }
    const std::unique_ptr<QSettings> settings = shared::openLauncherUserSettings();
    // The appended list is the normalized one, so writing also rewrites older entries in
    // normalized form.
    settings->setValue(LIBRARIES_KEY, QStringList(addedLibraries()) << library);
    save(*settings);
}

QString TPackageLibraries::libraryOf(const QString& packageName) const
{
    const QString library = normalized(shared::openLauncherUserSettings()->value(packageKey(packageName)).toString());
    return library.isEmpty() ? defaultLibrary() : library;
}

void TPackageLibraries::setLibraryOf(const QString& packageName, const QString& library) const
{
    const QString target = normalized(library);
    const std::unique_ptr<QSettings> settings = shared::openLauncherUserSettings();
    // Choosing the default removes the package's key, so libraryOf falls back to the default.
    if (target.isEmpty() || target == defaultLibrary()) {
        settings->remove(packageKey(packageName));
    } else {
        settings->setValue(packageKey(packageName), target);
        // A library chosen for a package also joins the added list, so libraries() shows it.
        const QStringList added = addedLibraries();
        if (!added.contains(target)) {
            settings->setValue(LIBRARIES_KEY, QStringList(added) << target);
        }
    }
    save(*settings);
}

QString TPackageLibraries::installLibrary() const
{
    const QString library = normalized(shared::openLauncherUserSettings()->value(INSTALL_LIBRARY_KEY).toString());
    return library.isEmpty() ? defaultLibrary() : library;
}

void TPackageLibraries::setInstallLibrary(const QString& library) const
{
    // addLibrary writes and saves the library list through its own settings object before this one
    // is opened.
    addLibrary(library);
    const std::unique_ptr<QSettings> settings = shared::openLauncherUserSettings();
    const QString target = normalized(library);
    if (target.isEmpty() || target == defaultLibrary()) {
        settings->remove(INSTALL_LIBRARY_KEY);
    } else {
        settings->setValue(INSTALL_LIBRARY_KEY, target);
    }
    save(*settings);
}

bool TPackageLibraries::isAvailable(const QString& library) const
{
    const QString normal = normalized(library);
    // The default library counts as available without a check; any other must exist as a directory
    // at the moment of asking.
    return normal == defaultLibrary() || QFileInfo(normal).isDir();
}

QString TPackageLibraries::journalDirectory() const
{
    const QString settingsFile = shared::openLauncherUserSettings()->fileName();
    // Beside the settings file, named after it: "/home/u/launcher.ini" gives
    // "/home/u/launcher.moves".
    return QFileInfo(settingsFile).absolutePath() + QLatin1Char('/') + QFileInfo(settingsFile).completeBaseName() +
        QStringLiteral(".moves");
}

} // namespace korvane::launcher
