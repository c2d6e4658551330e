/*
 * Checks a manifest's file list before anything is written. uniqueFilesByFullPath drops entries
 * that resolve to the same full path and keeps the later one. checkTargetFiles then gathers every
 * reason an entry cannot be installed and throws them together as one TManifestError. It expects
 * the output of the first, since it collects the full paths into a set.
 */
#include "installation/targetfilecheck.h"

#include "configuration/launcherfilesystemhelper.h"
#include "configuration/packageconfigurationreader.h"
#include "installation/installationlog.h"

#include <QDebug>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace korvane::launcher {

TFileInPackageVector uniqueFilesByFullPath(const TFileInPackageVector& files, const QDir& directory,
                                           const TLauncherFilesystemHelper& filesystem)
{
    QSet<QString> seen;
    TFileInPackageVector unique;
    // Walking from the end meets the later entry first and keeps it: for entries A, B, C where C
    // names A's path, C and B are kept, A is dropped, and the reverse below restores the order B,
    // C.
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        const QString fullPath = filesystem.getFullPath(directory, file->relativeLocalPath());
        if (seen.contains(fullPath)) {
            qCWarning(lcInstallation).noquote() << "The manifest lists" << fullPath << "more than once; entry"
                                                << file->relativeLocalPath() << "is ignored, the later one is used.";
            continue;
        }
        seen.insert(fullPath);
        unique.push_back(*file);
    }
    std::reverse(unique.begin(), unique.end());
    return unique;
}

void checkTargetFiles(const TFileInPackageVector& files, const QDir& directory,
                      const TLauncherFilesystemHelper& filesystem)
{
    // Cleaned and absolute, so the base's length can be cut from the front of each entry below.
    const QString base = QDir::cleanPath(directory.absolutePath());
    const std::shared_ptr<TLauncherSettings> settings = filesystem.launcherSettings();
    const QStringList markerNames{settings->installedPackageMarker(), settings->partiallyInstalledPackageMarker(),
                                  settings->assetFileName()};
    QStringList errors;
    QSet<QString> fullPaths;
    for (const TFileInPackage& file : files) {
        // All full paths are gathered first, so a file lying below another is found whatever their
        // order in the list.
        fullPaths.insert(filesystem.getFullPath(directory, file.relativeLocalPath()));
    }
    for (const TFileInPackage& file : files) {
        const QString fullPath = filesystem.getFullPath(directory, file.relativeLocalPath());
        const QStringList entries = TLauncherFilesystemHelper::entriesBelow(base, fullPath);
        // No entries means the path resolves to the base itself.
        if (entries.isEmpty()) {
            errors.append(QStringLiteral("file '%1' names the package folder itself").arg(file.relativeLocalPath()));
            continue;
        }
        if (entries.size() == 1 &&
            TPackageConfigurationReader::isLauncherFileName(entries.front().mid(base.size() + 1), markerNames)) {
            errors.append(QStringLiteral("file '%1' would be overwritten by the launcher's own file of that name")
                              .arg(file.relativeLocalPath()));
        }
        // The last entry is the file itself and every earlier one is a folder on its path; a match
        // in fullPaths means another entry wants that folder as a file.
        for (qsizetype index = 0; index + 1 < entries.size(); ++index) {
            if (fullPaths.contains(entries[index])) {
                errors.append(
                    QStringLiteral("file '%1' lies below the file '%2'").arg(file.relativeLocalPath(), entries[index]));
            }
        }
        // An empty file is simply created; any other needs bytes from somewhere.
        if (file.chunks().empty() && file.fullChunk().fileUrl().isEmpty() &&
            file.unpackedFileMetadata().fileSize() > 0) {
            errors.append(QStringLiteral("file '%1' of %2 bytes has neither chunks nor a download URL")
                              .arg(file.relativeLocalPath())
                              .arg(file.unpackedFileMetadata().fileSize()));
        }
    }
    // Every fault has been collected, so one exception lists all of them, joined by semicolons.
    if (!errors.isEmpty()) {
        throw TManifestError(QStringLiteral("The manifest cannot be installed: %1.")
                                 .arg(errors.join(QStringLiteral("; ")))
                                 .toStdString());
    }
}

} // namespace korvane::launcher
