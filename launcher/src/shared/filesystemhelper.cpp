#include "filesystemhelper.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace shared {

namespace {

// True when path is base itself or lies below it. A bare string-prefix test
// would let "/p/base2/x" pass for "/p/base", so a separator must follow.
bool isInside(const QString& path, const QString& base)
{
    if (path == base) {
        return true;
    }
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return path.startsWith(prefix);
}

} // namespace

QByteArray TFileSystemHelper::loadBinaryFileWithPathIfExisting(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.error() == QFileDevice::OpenError) {
            return {};
        }
        throwRuntimeErrorOnErrorStatus(file);
        return {};
    }
    throwRuntimeErrorOnErrorStatus(file);
    const QByteArray content = file.readAll();
    throwRuntimeErrorOnErrorStatus(file);
    file.close();
    throwRuntimeErrorOnErrorStatus(file);
    return content;
}

void TFileSystemHelper::writeBinaryFileWithPath(const QString& path, const QByteArray& data) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throwRuntimeError(file, QStringLiteral("Could not open file."));
    }
    throwRuntimeErrorOnErrorStatus(file);
    const qint64 written = file.write(data);
    throwRuntimeErrorOnErrorStatus(file);
    if (written != data.size()) {
        throwRuntimeError(file, QStringLiteral("Could not write all data to disk."));
    }
    file.close();
    throwRuntimeErrorOnErrorStatus(file);
}

void TFileSystemHelper::deleteFileWithPath(const QString& path) const
{
    if (!QFile::remove(path)) {
        throw std::runtime_error((QStringLiteral("Failed to delete file ") + path).toStdString());
    }
}

void TFileSystemHelper::copyFileWithPath(const QString& source, const QString& target) const
{
    QFile sourceFile(source);
    sourceFile.copy(target);
    sourceFile.close();
}

QDir TFileSystemHelper::getOrCreateDirectory(const QString& path) const
{
    QDir directory(path);
    if (!directory.exists()) {
        if (!directory.mkpath(QStringLiteral("."))) {
            throw std::runtime_error(QStringLiteral("Failed to create folder: '%1'.")
                                         .arg(QDir::toNativeSeparators(directory.path()))
                                         .toStdString());
        }
    }
    directory.refresh();
    return directory;
}

QString TFileSystemHelper::getCleanedFullPathRelativeTo(const QDir& baseDirectory, const QString& relativePath) const
{
    const QString base = QDir::cleanPath(baseDirectory.absolutePath());
    const QString candidate = QDir::cleanPath(combinePath({base, relativePath}));
    if (isInside(candidate, base)) {
        return candidate;
    }

    // The path escapes the base: keep only its last component inside the base.
    QString lastComponent = QFileInfo(relativePath).fileName();
    if (lastComponent.isEmpty()) {
        lastComponent = QDir(relativePath).dirName();
    }
    const QString fallback = QDir::cleanPath(combinePath({base, lastComponent}));
    // A last component of ".." would climb out again; the base is all that is left then.
    return isInside(fallback, base) ? fallback : base;
}

std::vector<TLocalFileInfo> TFileSystemHelper::getListOfFilesForDirectory(const QString& path) const
{
    std::vector<TLocalFileInfo> files;
    QDirIterator iterator(path, QDir::Files | QDir::NoDotAndDotDot);
    while (iterator.hasNext()) {
        iterator.next();
        const QFileInfo info = iterator.fileInfo();
        files.emplace_back(info.absoluteFilePath(), static_cast<quint64>(info.size()));
    }
    return files;
}

bool TFileSystemHelper::fileExists(const QString& path) const
{
    return QFileInfo::exists(path);
}

bool TFileSystemHelper::directoryExists(const QString& path) const
{
    return QDir(path).exists();
}

QString TFileSystemHelper::combinePath(const std::vector<QString>& parts) const
{
    QString joined;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) {
            joined += QLatin1Char('/');
        }
        joined += parts[index];
    }
    return QDir::toNativeSeparators(joined);
}

} // namespace shared
