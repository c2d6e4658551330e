/*
 * Works out where the launcher's files live: the executable, the macOS bundle layout, the writable
 * data folder, and the configuration backup, link and log paths. The constructor loads the
 * launcher settings, taking a settings file next to the executable over the embedded copy.
 * Removal, moving and write-preparation helpers refuse paths outside a given package folder, and
 * they remove symbolic links themselves rather than following them. It also finds, reads and
 * copies the account group settings file into a client folder.
 */
#include "launcherfilesystemhelper.h"
#include "configuration/configurationlog.h"

#include "configuration/packageconfigurationreader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>

#include <stdexcept>
#include <sys/stat.h>

namespace korvane::launcher {

const QString TLauncherFilesystemHelper::LOCAL_CONFIGURATION_BACKUP_NAME = QStringLiteral("launchermetadata.json");
const QString TLauncherFilesystemHelper::BACKUP_SUFFIX = QStringLiteral(".old");

// Files read through loadBinaryFileIfExisting are capped at MAX_KEPT_FILE_BYTES, so this cap must
// not be smaller than the largest manifest.
static_assert(quint64(TLauncherFilesystemHelper::MAX_KEPT_FILE_BYTES) >=
                  TPackageConfigurationReader::MAX_MANIFEST_BYTES,
              "a marker holds a whole manifest");

namespace {

const QString BUNDLE_EXECUTABLE_FOLDER = QStringLiteral("Contents/MacOS");
const QString BUNDLE_RESOURCES_FOLDER = QStringLiteral("Contents/Resources");

} // namespace

// An empty path falls back to the running application's own path; any other path is made absolute.
TLauncherFilesystemHelper::TLauncherFilesystemHelper(const QString& executablePath)
    : m_executablePath(executablePath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                : QFileInfo(executablePath).absoluteFilePath())
{
    // A settings file next to the executable replaces the compiled-in copy as a whole.
    QString settingsPath =
        combinePath({getExecutableDirectory().absolutePath(), TLauncherSettings::SETTINGS_FILE_NAME});
    if (!fileExists(settingsPath)) {
        settingsPath = TLauncherSettings::EMBEDDED_SETTINGS_PREFIX + TLauncherSettings::SETTINGS_FILE_NAME;
    }
    m_pLauncherSettings = std::make_shared<TLauncherSettings>(settingsPath);
    m_accountGroupFileName = m_pLauncherSettings->accountGroupFileName();
    // This path is relative; copyAccountGroupSettingsToTarget joins it to the chosen client
    // folder.
    m_accountGroupTargetPath =
        combinePath({m_pLauncherSettings->packageSettingsdirectoryName(), m_accountGroupFileName});
}

QDir TLauncherFilesystemHelper::getExecutableDirectory() const
{
    return QFileInfo(m_executablePath).absoluteDir();
}

QDir TLauncherFilesystemHelper::getApplicationBaseDirectory() const
{
    QDir directory = getExecutableDirectory();
    // Inside a bundle the executable sits in Contents/MacOS, so going up two levels reaches the
    // bundle. For example, /Applications/K.app/Contents/MacOS becomes /Applications/K.app.
    if (directory.absolutePath().endsWith(BUNDLE_EXECUTABLE_FOLDER, Qt::CaseInsensitive)) {
        directory.setPath(QDir::cleanPath(directory.absoluteFilePath(QStringLiteral("../.."))));
    }
    return directory;
}

QDir TLauncherFilesystemHelper::getBundleResourcesDirectory() const
{
    return QDir(combinePath({getApplicationBaseDirectory().absolutePath(), BUNDLE_RESOURCES_FOLDER}));
}

QDir TLauncherFilesystemHelper::getWritableBaseDirectory() const
{
    // A directory set in m_writableBaseDirectory takes precedence over the platform's app-data
    // location.
    if (!m_writableBaseDirectory.isEmpty()) {
        return QDir(m_writableBaseDirectory);
    }
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QDir TLauncherFilesystemHelper::getOrCreatePackagesDirectory() const
{
    return getOrCreateDirectory(
        combinePath({getWritableBaseDirectory().absolutePath(), m_pLauncherSettings->packageSubdirectoryName()}));
}

QString TLauncherFilesystemHelper::getMainConfigurationPath() const
{
    return combinePath({getWritableBaseDirectory().absolutePath(), LOCAL_CONFIGURATION_BACKUP_NAME});
}

QString TLauncherFilesystemHelper::getLauncherExecutablePath() const
{
    return m_executablePath;
}

QString TLauncherFilesystemHelper::getLauncherLinkPath() const
{
    // The link takes the executable's file name, so an executable named "launcher" gives
    // "<data>/launcher", and its log becomes "<data>/launcher.log".
    return combinePath({getWritableBaseDirectory().absolutePath(), QFileInfo(m_executablePath).fileName()});
}

QString TLauncherFilesystemHelper::getLogFilePath() const
{
    return getLauncherLinkPath() + QStringLiteral(".log");
}

QString TLauncherFilesystemHelper::getFullPath(const QDir& directory, const QString& relativePath) const
{
    return getCleanedFullPathRelativeTo(directory, relativePath);
}

QByteArray TLauncherFilesystemHelper::loadBinaryFileIfExisting(const QString& path) const
{
    QString refusal;
    QByteArray content = loadRegularFileIfExisting(path, MAX_KEPT_FILE_BYTES, &refusal);
    // A non-empty refusal from loadRegularFileIfExisting is only logged; the content returned by
    // that call is passed on as is.
    if (!refusal.isEmpty()) {
        qCWarning(lcConfiguration).noquote() << "Ignoring" << path << "because it" << refusal;
    }
    return content;
}

void TLauncherFilesystemHelper::writeBinaryFileWithPath(const QString& path, const QByteArray& data) const
{
    // The parent folder is created first, so writing into a folder that does not exist yet still
    // works.
    createDirectoryIfNotExists(path);
    shared::TFileSystemHelper::writeBinaryFileWithPath(path, data);
}

void TLauncherFilesystemHelper::removeFileOrDirectory(const QString& path) const
{
    const QFileInfo info(path);
    // A link is removed itself, never what it points to: following a link to a
    // folder would empty a folder outside the one being cleaned.
    if (info.isSymLink()) {
        deleteFileWithPath(path);
    } else if (info.isDir()) {
        QDir(path).removeRecursively();
    } else if (info.exists()) {
        deleteFileWithPath(path);
    }
}

// Returns the paths that could not be removed; an empty list means the whole tree is gone. A
// subfolder that is a link is deleted as a file, so nothing behind it is touched.
QStringList TLauncherFilesystemHelper::removeDirectoryAsFarAsPossible(const QString& path) const
{
    QStringList leftovers;
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            leftovers << removeDirectoryAsFarAsPossible(entry.absoluteFilePath());
            continue;
        }
        try {
            deleteFileWithPath(entry.absoluteFilePath());
        } catch (const std::runtime_error&) {
            leftovers << entry.absoluteFilePath();
        }
    }
    // A folder that keeps something is listed through what it keeps.
    if (leftovers.isEmpty() && !QDir().rmdir(path) && QFileInfo(path).isDir()) {
        leftovers << path;
    }
    return leftovers;
}

QString TLauncherFilesystemHelper::reasonNotToRemoveInside(const QDir& baseDirectory, const QString& fullPath) const
{
    const QString base = QDir::cleanPath(baseDirectory.absolutePath());
    if (!isInsideDirectory(QDir::cleanPath(fullPath), base, true)) {
        return QStringLiteral("'%1' is not inside the package folder '%2'").arg(fullPath, base);
    }
    const QString link = findSymbolicLinkOnPath(baseDirectory, fullPath, false);
    if (!link.isEmpty()) {
        return QStringLiteral("'%1' lies behind the symbolic link '%2'").arg(fullPath, link);
    }
    return QString();
}

void TLauncherFilesystemHelper::removeFileOrDirectoryInside(const QDir& baseDirectory, const QString& fullPath) const
{
    // An empty reason means the path is inside the folder with no link on the way; any other
    // reason is thrown and nothing is removed.
    const QString reason = reasonNotToRemoveInside(baseDirectory, fullPath);
    if (!reason.isEmpty()) {
        throw std::runtime_error(QStringLiteral("Refused to delete: %1").arg(reason).toStdString());
    }
    removeFileOrDirectory(fullPath);
}

void TLauncherFilesystemHelper::clearPathForWriting(const QDir& baseDirectory, const QString& fullPath,
                                                    bool filesInTheWay) const
{
    // Treats the list as the successive paths from below the base down to fullPath itself. An
    // empty list means fullPath is not inside the base.
    const QStringList entries = entriesBelow(QDir::cleanPath(baseDirectory.absolutePath()), QDir::cleanPath(fullPath));
    if (entries.isEmpty()) {
        throw std::runtime_error(QStringLiteral("Refused to write '%1': it is not inside the package folder '%2'")
                                     .arg(fullPath, QDir::cleanPath(baseDirectory.absolutePath()))
                                     .toStdString());
    }
    for (qsizetype index = 0; index < entries.size(); ++index) {
        const QString& entry = entries[index];
        const QFileInfo info(entry);
        const bool last = index == entries.size() - 1;
        // A folder of the package that is a link would take the files written
        // below it elsewhere; a file where a folder belongs would stop them.
        const bool inTheWay = info.isSymLink() || (filesInTheWay && !last && info.exists() && !info.isDir());
        if (!inTheWay) {
            continue;
        }
        try {
            deleteFileWithPath(entry);
        } catch (const std::runtime_error&) {
            // Another writer of the same folder may have removed it first.
            const QFileInfo now(entry);
            if (now.isSymLink() || (filesInTheWay && !last && now.exists() && !now.isDir())) {
                throw;
            }
        }
    }
}

void TLauncherFilesystemHelper::moveFileOrDirectory(const QString& from, const QString& to) const
{
    // A missing source leaves the destination untouched.
    if (!fileExists(from)) {
        return;
    }
    // The destination is cleared first, because QDir::rename does not overwrite an existing entry.
    removeFileOrDirectory(to);
    QDir().rename(from, to);
}

QString TLauncherFilesystemHelper::getFileBackupPath(const QString& path) const
{
    // For example, "x.json" becomes "x.json.old".
    return path + BACKUP_SUFFIX;
}

void TLauncherFilesystemHelper::deleteBackupFilesInDirectory(const QDir& directory) const
{
    // Its own listing, not the helper's: that one leaves out hidden files, and an
    // update that replaced ".settings" leaves ".settings.old" behind.
    QDirIterator iterator(directory.absolutePath(), QDir::Files | QDir::Hidden | QDir::System);
    while (iterator.hasNext()) {
        iterator.next();
        // A backup that cannot be deleted now is tried again next time; it does no harm.
        if (iterator.fileName().endsWith(BACKUP_SUFFIX, Qt::CaseSensitive)) {
            QFile::remove(iterator.filePath());
        }
    }
}

void TLauncherFilesystemHelper::createDirectoryIfNotExists(const QString& path) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
}

bool TLauncherFilesystemHelper::openForWritingInPlace(QFile& file) const
{
    // ReadWrite keeps the existing contents, unlike WriteOnly, which truncates.
    return file.open(QIODevice::ReadWrite);
}

void TLauncherFilesystemHelper::setExecutableBits(const QString& path) const
{
    QFile::setPermissions(path,
                          QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                              QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

void TLauncherFilesystemHelper::applyExecutableFlag(const QString& path, bool executable) const
{
    struct stat status = {};
    // lstat does not follow links, so links, folders and paths that cannot be read are left as
    // they are, without an error.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    constexpr QFileDevice::Permissions EXECUTE =
        QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    const QFileDevice::Permissions current = QFile::permissions(path);
    // Permissions are changed only when needed: bits are added when any execute bit is missing,
    // and all of them are cleared when any is set.
    if (executable && (current & EXECUTE) != EXECUTE) {
        setExecutableBits(path);
    } else if (!executable && (current & EXECUTE)) {
        QFile::setPermissions(path, current & ~EXECUTE);
    }
}

void TLauncherFilesystemHelper::createSymbolicLinkToLauncherExecutable() const
{
    const QString linkPath = getLauncherLinkPath();
    const QFileInfo existing(linkPath);
    // exists() follows the link, so a link whose target is gone gets replaced.
    if (existing.exists() && existing.isSymLink()) {
        return;
    }
    // Only a broken link, a plain file or a folder reaches this point; whichever it is gets
    // cleared so that the link can be created.
    if (existing.isSymLink() || existing.isFile()) {
        QFile::remove(linkPath);
    } else if (existing.isDir()) {
        QDir(linkPath).removeRecursively();
    }
    QDir().mkpath(getWritableBaseDirectory().absolutePath());
    QFile::link(m_executablePath, linkPath);
}

QString TLauncherFilesystemHelper::accountGroupSourcePath() const
{
    if (!m_accountGroupSourcePath.isEmpty()) {
        return m_accountGroupSourcePath;
    }
    return combinePath({getBundleResourcesDirectory().absolutePath(), m_accountGroupFileName});
}

bool TLauncherFilesystemHelper::accountGroupSettingsExist()
{
    if (m_accountGroupSourcePath.isEmpty()) {
        // The resolved path is cached, so accountGroupSourcePath returns the same path on later
        // calls.
        m_accountGroupSourcePath = accountGroupSourcePath();
    }
    return fileExists(m_accountGroupSourcePath);
}

QJsonObject TLauncherFilesystemHelper::loadAccountGroupSettings()
{
    if (!accountGroupSettingsExist()) {
        // A non-empty object without "Key": callers log that no key exists.
        return QJsonObject{{QStringLiteral("blub"), QStringLiteral("bla")}};
    }
    QFile file(m_accountGroupSourcePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(lcConfiguration) << "Failed to open file:" << file.errorString();
        // Callers see three outcomes: this "error" object, which carries the path, when the file
        // cannot be opened; an empty object for bad JSON or a non-object; and the parsed object
        // otherwise.
        return QJsonObject{{QStringLiteral("error"), m_accountGroupSourcePath}};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCWarning(lcConfiguration) << "JSON parse error:" << parseError.errorString();
        return {};
    }
    if (!document.isObject()) {
        qCWarning(lcConfiguration) << "JSON file does not contain a valid JSON object.";
        return {};
    }
    return document.object();
}

void TLauncherFilesystemHelper::copyAccountGroupSettingsToTarget(const QDir& target) const
{
    const QString sourcePath = accountGroupSourcePath();
    // Without a source file, the target is left untouched.
    if (!fileExists(sourcePath)) {
        return;
    }
    const QString targetPath = combinePath({target.absolutePath(), m_accountGroupTargetPath});
    // The client's settings folder may not exist yet, and a copy left by an earlier
    // installation must give way to the current one: QFile::copy neither creates
    // folders nor overwrites.
    createDirectoryIfNotExists(targetPath);
    if (QFileInfo(targetPath).isFile() || QFileInfo(targetPath).isSymLink()) {
        QFile::remove(targetPath);
    }
    copyFileWithPath(sourcePath, targetPath);
}

} // namespace korvane::launcher
