/*
 * Builds an index from a chunk's digest to a place on disk where that chunk's bytes lie, and reads
 * a chunk back from such a place. A place is either a byte range inside a file of an installed
 * package or a whole file in a chunk cache folder. addInstalledPackage adds up chunk sizes to get
 * each range's offset. addCacheDirectory only takes files whose names are a 32-byte digest in hex.
 * read accepts a place only when its recorded size matches the size asked for; readPlace then
 * refuses links, short files and oversized chunks, and hashes the bytes again.
 */
#include "installation/localchunksource.h"

#include "configuration/chunkedfileinpackage.h"
#include "configuration/launcherfilesystemhelper.h"
#include "installation/installationlog.h"
#include "shared/chunklimits.h"
#include "shared/sha256.h"

#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <stdexcept>

namespace korvane::launcher {

TLocalChunkSource::TLocalChunkSource(std::shared_ptr<TLauncherFilesystemHelper> filesystem)
    : m_pFilesystem(std::move(filesystem))
{ }

void TLocalChunkSource::addInstalledPackage(const QDir& directory, const TPackageConfigurationReader& installed)
{
    // The cleaned absolute folder is stored with each place, so readPlace can look for links
    // between it and the file.
    const QString base = QDir::cleanPath(directory.absolutePath());
    for (const TFileInPackage& file : installed.containedFiles()) {
        // The same containment rule as for the files a run deletes: a name that
        // is the folder itself or leaves it is never read.
        const QString fullPath = m_pFilesystem->getContainedFullPathRelativeTo(directory, file.relativeLocalPath());
        if (fullPath.isEmpty()) {
            continue;
        }
        // If building the chunked view throws out_of_range, this file adds no places and the rest
        // of the manifest is still indexed; a file with no chunk list uses the one-argument form,
        // which takes no chunk table.
        TChunkedFileInPackage chunked;
        try {
            chunked = file.chunks().empty() ? TChunkedFileInPackage(file)
                                            : TChunkedFileInPackage(file, installed.containedChunks());
        } catch (const std::out_of_range&) {
            continue;
        }
        // Chunks are taken as lying back to back in list order: chunks of 4, 6 and 3 bytes sit at
        // offsets 0, 4 and 10.
        quint64 offset = 0;
        for (const TChunkInPackage& chunk : chunked.chunks()) {
            const quint64 size = chunk.unpackedFileMetadata().fileSize();
            const QByteArray& digest = chunk.unpackedFileMetadata().fileHash();
            // Empty or hashless chunks are not indexed; a digest already known keeps its first
            // place, so a later file or package with the same content adds nothing.
            if (size > 0 && !digest.isEmpty() && !m_places.contains(digest)) {
                m_places.insert(digest, TPlace{base, fullPath, offset, size, EOrigin::OtherPackage});
            }
            // The offset advances for skipped chunks too, so the chunks after them keep their true
            // positions.
            offset += size;
        }
    }
}

void TLocalChunkSource::addCacheDirectory(const QDir& directory)
{
    const QString base = QDir::cleanPath(directory.absolutePath());
    // Without the Subdirectories flag only the folder's own entries are listed, and links are left
    // out.
    QDirIterator it(base, QDir::Files | QDir::NoSymLinks);
    while (it.hasNext()) {
        const QString path = it.next();
        // fromHex skips non-hex characters, so a name counts only if it gives 32 bytes and encodes
        // back to exactly itself; upper-case hex, extensions and suffixes fail that test.
        const QByteArray digest = QByteArray::fromHex(it.fileName().toLatin1());
        // Only complete chunk files are named by their digest alone.
        if (digest.size() != 32 || cacheFileName(digest) != it.fileName()) {
            continue;
        }
        // insert replaces a place added by addInstalledPackage, so a cache copy wins whatever
        // order the folders were added in; the whole file is the chunk, at offset 0, with its size
        // at scan time.
        m_places.insert(digest, TPlace{base, path, 0, static_cast<quint64>(it.fileInfo().size()), EOrigin::Cache});
    }
}

QByteArray TLocalChunkSource::read(const QByteArray& digest, quint64 size, EOrigin& origin) const
{
    // Reset first, so every failure path leaves None.
    origin = EOrigin::None;
    const auto found = m_places.constFind(digest);
    // A recorded size that differs counts as not found, so a place is never read only in part.
    if (found == m_places.constEnd() || found->size != size) {
        return {};
    }
    QByteArray data = readPlace(*found, digest, size);
    // An empty array is how readPlace reports failure, so origin is set only when bytes came back.
    if (!data.isEmpty()) {
        origin = found->origin;
    }
    return data;
}

QByteArray TLocalChunkSource::readPlace(const TPlace& place, const QByteArray& digest, quint64 size) const
{
    // Checked before any read, so a declared size can never make file.read allocate past the chunk
    // limit.
    if (size > shared::TChunkLimits::MAX_UNPACKED_BYTES) {
        return {};
    }
    // A link anywhere below the folder could lead out of it.
    if (!m_pFilesystem->findSymbolicLinkOnPath(QDir(place.baseDirectory), place.fullPath, true).isEmpty()) {
        qCWarning(lcInstallation) << "not reusing a chunk behind a link: " << place.fullPath;
        return {};
    }
    QFile file;
    qint64 fileSize = 0;
    QString reason;
    if (!shared::TFileSystemHelper::openRegularFileForReading(file, place.fullPath, fileSize, reason)) {
        return {};
    }
    // With offset 4 and size 6 the file needs at least 10 bytes; a file that shrank since it was
    // indexed is refused before seeking.
    if (static_cast<quint64>(fileSize) < place.offset + size || !file.seek(static_cast<qint64>(place.offset))) {
        return {};
    }
    QByteArray data = file.read(static_cast<qint64>(size));
    // A short read or a digest mismatch returns empty; read then leaves origin None and the caller
    // fetches the chunk elsewhere.
    if (static_cast<quint64>(data.size()) != size ||
        !shared::TSha256Helper::digestsEqual(shared::TSha256Helper::hash(data), digest)) {
        qCInfo(lcInstallation) << "local copy of a chunk does not match its digest, fetching it: " << place.fullPath
                               << " offset: " << place.offset;
        return {};
    }
    return data;
}

} // namespace korvane::launcher
