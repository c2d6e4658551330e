#include "sourcetree.h"

#include "packagingerror.h"

#include "configuration/packageconfigurationreader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <dirent.h>

namespace korvane::packaging {

namespace {

constexpr QFileDevice::Permissions ANY_EXECUTE = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

// Qt's directory listing silently leaves out names that are not valid in the
// file-name encoding, so a file could go missing from a release unnoticed.
// The raw listing finds them.
void refuseUndecodableNames(const QDir& root, const QString& directory)
{
    DIR* listing = ::opendir(QFile::encodeName(directory).constData());
    if (!listing) {
        throw TPackagingError(QStringLiteral("Directory '%1' cannot be read.").arg(root.relativeFilePath(directory)));
    }
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (QFile::encodeName(QFile::decodeName(name)) != name) {
            ::closedir(listing);
            throw TPackagingError(
                QStringLiteral("Path '%1' cannot be represented in a package manifest.")
                    .arg(root.relativeFilePath(directory + QLatin1Char('/') + QFile::decodeName(name))));
        }
    }
    ::closedir(listing);
}

} // namespace

bool TSourceTree::isRepresentablePath(const QString& relativePath)
{
    if (relativePath.isEmpty()) {
        return false;
    }
    for (const QChar character : relativePath) {
        // U+FFFD stands in for bytes that were not valid UTF-8: the name on
        // disk cannot be written back from the text.
        if (character.unicode() < 0x20 || character.unicode() == 0x7f || character == QLatin1Char('\\') ||
            character == QChar::ReplacementCharacter) {
            return false;
        }
    }
    if (relativePath.startsWith(QLatin1Char('/'))) {
        return false;
    }
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    return std::none_of(parts.cbegin(), parts.cend(), [](const QString& part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

QString TSourceTree::readFailure(const QString& fullPath) const
{
    QFile probe(fullPath);
    return probe.open(QIODevice::ReadOnly) ? QString() : probe.errorString();
}

std::vector<TSourceFile> TSourceTree::scan(const QString& rootDirectory) const
{
    const QFileInfo rootInfo(rootDirectory);
    if (!rootInfo.exists()) {
        throw TPackagingError(QStringLiteral("Source directory '%1' does not exist.").arg(rootDirectory));
    }
    if (!rootInfo.isDir()) {
        throw TPackagingError(QStringLiteral("Source '%1' is not a directory.").arg(rootDirectory));
    }
    const QDir root(rootInfo.absoluteFilePath());
    if (!root.isReadable()) {
        throw TPackagingError(QStringLiteral("Source directory '%1' cannot be read.").arg(rootDirectory));
    }

    std::vector<TSourceFile> files;
    refuseUndecodableNames(root, root.absolutePath());
    QDirIterator iterator(root.absolutePath(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
    while (iterator.hasNext()) {
        iterator.next();
        const QFileInfo info = iterator.fileInfo();
        const QString relativePath = root.relativeFilePath(info.absoluteFilePath());
        if (info.isSymLink()) {
            throw TPackagingError(
                QStringLiteral("'%1' is a symbolic link; links cannot be published, copy the target instead.")
                    .arg(relativePath));
        }
        // A name whose bytes are not UTF-8 comes back from Qt altered, so the
        // altered path no longer names anything on disk.
        if (!isRepresentablePath(relativePath) || !QFileInfo::exists(info.absoluteFilePath())) {
            throw TPackagingError(
                QStringLiteral("Path '%1' cannot be represented in a package manifest.").arg(relativePath));
        }
        if (info.isDir()) {
            refuseUndecodableNames(root, info.absoluteFilePath());
            continue;
        }
        if (!info.isFile()) {
            throw TPackagingError(QStringLiteral("'%1' is not a regular file.").arg(relativePath));
        }
        // The launcher would overwrite it with its own file of that name, and
        // refuses a manifest that lists one.
        if (launcher::TPackageConfigurationReader::isLauncherFileName(relativePath)) {
            throw TPackagingError(QStringLiteral("'%1' has the name of a file the launcher keeps in the package "
                                                 "folder (an installation marker); rename or move it.")
                                      .arg(relativePath));
        }
        const QString failure = readFailure(info.absoluteFilePath());
        if (!failure.isEmpty()) {
            throw TPackagingError(QStringLiteral("File '%1' cannot be read: %2").arg(relativePath, failure));
        }
        TSourceFile file;
        file.relativePath = relativePath;
        file.fullPath = info.absoluteFilePath();
        file.size = static_cast<quint64>(info.size());
        file.executable = (info.permissions() & ANY_EXECUTE) != 0;
        files.push_back(std::move(file));
    }
    // The launcher keeps files sorted by UTF-16 code units; publishing in that
    // order makes the chunk list and the manifest independent of the
    // directory's own order.
    std::sort(files.begin(), files.end(),
              [](const TSourceFile& left, const TSourceFile& right) { return left.relativePath < right.relativePath; });
    return files;
}

} // namespace korvane::packaging
