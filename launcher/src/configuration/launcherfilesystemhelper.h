#pragma once

#include "configuration/launchersettings.h"
#include "shared/filesystemhelper.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace korvane::launcher {

// Where the launcher's things live on disk (bundle, writable data folder,
// packages, saved configuration, launcher link, account group file) and the few
// file operations that need that knowledge. Owns the deployment settings.
// The file operations are virtual so that tests of the layers above can make
// single steps fail.
class TLauncherFilesystemHelper : public shared::TFileSystemHelper
{
public:
    static const QString LOCAL_CONFIGURATION_BACKUP_NAME;
    static const QString BACKUP_SUFFIX;

    // executablePath: the running launcher executable; empty means the one Qt
    // reports. Tests pass a path inside a fake bundle.
    explicit TLauncherFilesystemHelper(const QString& executablePath = QString());

    std::shared_ptr<TLauncherSettings> launcherSettings() const { return m_pLauncherSettings; }

    // The folder of the executable ("Contents/MacOS" inside a bundle).
    QDir getExecutableDirectory() const;
    // The bundle's ".app" folder, or the executable's folder outside a bundle.
    QDir getApplicationBaseDirectory() const;
    // The bundle's "Contents/Resources" folder.
    QDir getBundleResourcesDirectory() const;
    QDir getWritableBaseDirectory() const;
    // Replaces the standard data location (the headless command line's --root).
    void setWritableBaseDirectory(const QString& path) { m_writableBaseDirectory = path; }
    QDir getOrCreatePackagesDirectory() const;
    QString getMainConfigurationPath() const;
    QString getLauncherExecutablePath() const;
    QString getLauncherLinkPath() const;
    QString getLogFilePath() const;

    virtual QString getFullPath(const QDir& directory, const QString& relativePath) const;
    // A file the launcher keeps beside what it installs (a marker, an asset copy,
    // a signature): read only when it is a regular file itself, of at most
    // MAX_KEPT_FILE_BYTES; anything else is ignored with a warning and reads as
    // empty, as a damaged marker does.
    virtual QByteArray loadBinaryFileIfExisting(const QString& path) const;
    // A marker holds a manifest, which is never larger.
    static constexpr qint64 MAX_KEPT_FILE_BYTES = qint64(256) << 20;
    // Creates the missing parent folders first.
    void writeBinaryFileWithPath(const QString& path, const QByteArray& data) const override;

    // A folder goes with everything in it, a file (or link) alone; a missing path
    // is ignored. Throws when a file cannot be deleted.
    virtual void removeFileOrDirectory(const QString& path) const;
    // Removes the folder with everything in it, one entry at a time through
    // deleteFileWithPath, and goes on past what cannot be removed. Links are
    // removed themselves, never followed. Returns what is left (files, links, or
    // folders that stayed although empty); empty when the folder is gone.
    virtual QStringList removeDirectoryAsFarAsPossible(const QString& path) const;
    // Why fullPath must not be removed as part of the package in baseDirectory:
    // it is the package folder itself, lies outside it, or is reached through a
    // symbolic link inside it. Empty when the removal is allowed.
    QString reasonNotToRemoveInside(const QDir& baseDirectory, const QString& fullPath) const;
    // removeFileOrDirectory for a path of a package, which only ever removes
    // something strictly inside the package folder and never through a link;
    // throws std::runtime_error with the reason otherwise.
    virtual void removeFileOrDirectoryInside(const QDir& baseDirectory, const QString& fullPath) const;
    // Makes the way to fullPath, a file of the package in baseDirectory, safe to
    // write: every symbolic link on it (fullPath included) is removed, the link
    // itself and never what it points to, and with filesInTheWay so is a file
    // standing where a folder belongs. Throws std::runtime_error when fullPath is
    // not strictly inside the base or an entry cannot be removed.
    virtual void clearPathForWriting(const QDir& baseDirectory, const QString& fullPath, bool filesInTheWay) const;
    // Only when from exists: clears to, then renames. A failed rename is not reported.
    virtual void moveFileOrDirectory(const QString& from, const QString& to) const;
    QString getFileBackupPath(const QString& path) const;
    // Deletes the files directly in directory whose names end in ".old" (exactly
    // that case); failures are not reported.
    virtual void deleteBackupFilesInDirectory(const QDir& directory) const;
    // Creates the parent folder of path.
    virtual void createDirectoryIfNotExists(const QString& path) const;
    virtual void setExecutableBits(const QString& path) const;
    // Gives a regular file at path (never what a link names) the executable bits
    // the manifest asks for, adding or taking them away: a kept file whose flag
    // changed between versions must change too.
    void applyExecutableFlag(const QString& path, bool executable) const;
    // Opens a package file for writing in place: read-write, never truncated.
    // The chunk writer's only way into a file, so that tests can make writing
    // fail as a full disk or a file held by another program does.
    virtual bool openForWritingInPlace(QFile& file) const;

    // Puts a link to the running executable into the writable folder unless a
    // working link is there already. Failures are not reported.
    void createSymbolicLinkToLauncherExecutable() const;

    bool accountGroupSettingsExist();
    // The bundle's account group object; placeholder or error objects when the
    // file is absent or unreadable.
    QJsonObject loadAccountGroupSettings();
    // Copies the account group file to <target>/<settings target>/<file name>.
    virtual void copyAccountGroupSettingsToTarget(const QDir& target) const;
    QString accountGroupTargetPath() const { return m_accountGroupTargetPath; }

private:
    QString accountGroupSourcePath() const;

    std::shared_ptr<TLauncherSettings> m_pLauncherSettings;
    QString m_accountGroupSourcePath;
    QString m_accountGroupTargetPath;
    QString m_accountGroupFileName;
    QString m_executablePath;
    QString m_writableBaseDirectory;
};

} // namespace korvane::launcher
