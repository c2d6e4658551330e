/*
 * Keeps a per-release chunk folder beside the package. directoryFor derives its path, and record
 * and writeRecord read and atomically replace a small JSON record of the release. storeChunk,
 * hasChunk, removeStrayFiles, sizeOnDisk and remove work on the chunk files named by
 * TLocalChunkSource::cacheFileName. Every method works from the path given to the constructor and
 * keeps no other state, so each call looks at the disk afresh.
 */
#include "installation/preloadcache.h"

#include "installation/localchunksource.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>

namespace korvane::launcher {

QString TPreloadCache::directoryFor(const QDir& packageDirectory)
{
    // cleanPath drops a trailing slash and dot segments first, so "/games/pkg/" and "/games/./pkg"
    // both give "/games/pkg.preload", a sibling of the package folder.
    return QDir::cleanPath(packageDirectory.absolutePath()) + QStringLiteral(".preload");
}

TPreloadCache::TPreloadCache(const QString& directory) : m_directory(QDir::cleanPath(directory)) { }

bool TPreloadCache::exists() const
{
    const QFileInfo info(m_directory);
    // A link whose target is gone still counts, so a dangling link is seen and can later be
    // removed.
    return info.exists() || info.isSymLink();
}

TPreloadCache::TRecord TPreloadCache::record() const
{
    TRecord result;
    QFile file(m_directory + QLatin1Char('/') + recordFileName());
    // A record that is a link is not read; a missing or unreadable file gives the empty record,
    // whose empty manifestDigest means there is none.
    if (QFileInfo(file.fileName()).isSymLink() || !file.open(QIODevice::ReadOnly)) {
        return result;
    }
    // At most 64 KiB are read; text that is not a JSON object yields an empty object and so no
    // digest.
    const QJsonObject object = QJsonDocument::fromJson(file.read(64 * 1024)).object();
    const QByteArray digest = QByteArray::fromHex(object.value(QLatin1String("sha256")).toString().toLatin1());
    // Only a digest of exactly 32 bytes makes a record; a wrong length or hex that doesn't decode
    // leaves every field at its default.
    if (digest.size() != 32) {
        return result;
    }
    result.manifestDigest = digest;
    result.manifestUrl = object.value(QLatin1String("url")).toString();
    // JSON numbers are doubles, and any fraction is cut off when the time is turned back into
    // seconds.
    result.releaseTime = static_cast<qint64>(object.value(QLatin1String("time")).toDouble());
    result.complete = object.value(QLatin1String("complete")).toBool();
    return result;
}

bool TPreloadCache::writeRecord(const TRecord& record) const
{
    if (!QDir().mkpath(m_directory)) {
        return false;
    }
    QSaveFile file(m_directory + QLatin1Char('/') + recordFileName());
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QJsonObject object{{QStringLiteral("sha256"), QString::fromLatin1(record.manifestDigest.toHex())},
                             {QStringLiteral("url"), record.manifestUrl},
                             {QStringLiteral("time"), static_cast<double>(record.releaseTime)},
                             {QStringLiteral("complete"), record.complete}};
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return file.commit();
}

bool TPreloadCache::isFor(const QByteArray& manifestDigest) const
{
    // Without the emptiness test, an empty digest would match a folder with no record, whose
    // digest is empty too.
    return !manifestDigest.isEmpty() && record().manifestDigest == manifestDigest;
}

bool TPreloadCache::hasChunk(const QByteArray& digest) const
{
    return QFileInfo(m_directory + QLatin1Char('/') + TLocalChunkSource::cacheFileName(digest)).isFile();
}

bool TPreloadCache::storeChunk(const QByteArray& digest, const QByteArray& data) const
{
    // Only into a cache that is still there: a chunk arriving after the cache
    // was removed (release installed or withdrawn, package removed) is dropped.
    const QFileInfo folder(m_directory);
    // A link in place of the folder is refused as well, so no chunk is written where it leads.
    if (!folder.isDir() || folder.isSymLink()) {
        return false;
    }
    QSaveFile file(m_directory + QLatin1Char('/') + TLocalChunkSource::cacheFileName(digest));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        // Discards the temporary file, so no partial chunk ever carries a digest's name.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void TPreloadCache::removeStrayFiles() const
{
    QDirIterator it(m_directory, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        const QByteArray digest = QByteArray::fromHex(name.toLatin1());
        // Only a name that decodes to 32 bytes and is spelled exactly as cacheFileName spells that
        // digest counts as a chunk; anything else but the record, such as an unfinished QSaveFile
        // temporary, is deleted.
        const bool chunk = digest.size() == 32 && TLocalChunkSource::cacheFileName(digest) == name;
        if (name != recordFileName() && !chunk) {
            QFile::remove(it.filePath());
        }
    }
}

quint64 TPreloadCache::sizeOnDisk() const
{
    quint64 total = 0;
    QDirIterator it(m_directory, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        // A negative size is counted as zero so it cannot wrap the unsigned total.
        total += static_cast<quint64>(std::max<qint64>(it.fileInfo().size(), 0));
    }
    return total;
}

bool TPreloadCache::remove() const
{
    const QFileInfo info(m_directory);
    if (info.isSymLink()) {
        return QFile::remove(m_directory); // the link only, never where it leads
    }
    if (!info.exists()) {
        // A folder that is already gone counts as removed.
        return true;
    }
    return QDir(m_directory).removeRecursively();
}

} // namespace korvane::launcher
