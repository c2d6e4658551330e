/*
 * Maps content digests to files below the store root, and reads or writes the stored bytes there.
 * find() accepts a file only when it is the content itself or a container that unpacks to exactly
 * that content. store() writes bytes atomically and describes them the same way find() would
 * describe them afterwards.
 */
#include "chunkstore.h"

#include "atomicwrite.h"

#include "shared/compressionhelper.h"
#include "shared/sha256.h"

#include <QFile>

namespace korvane::packaging {

TChunkStore::TChunkStore(const QString& rootDirectory) : m_rootDirectory(rootDirectory) { }

QString TChunkStore::relativePathFor(const QByteArray& contentDigest)
{
    // Example: a digest whose first bytes are ab 12 maps to "ab/ab12…", with 64 lowercase hex
    // digits in the file name.
    const QString hex = QString::fromLatin1(contentDigest.toHex());
    return hex.left(2) + QLatin1Char('/') + hex;
}

QString TChunkStore::fullPathFor(const QByteArray& contentDigest) const
{
    return m_rootDirectory + QLatin1Char('/') + relativePathFor(contentDigest);
}

std::optional<TStoredChunk> TChunkStore::find(const QByteArray& contentDigest, quint64 contentSize) const
{
    QFile file(fullPathFor(contentDigest));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    TStoredChunk stored;
    stored.packedSize = static_cast<quint64>(bytes.size());
    stored.packedHash = shared::TSha256Helper::hash(bytes);
    // Size and hash both match the content, so the file is stored raw and needs no unpacking; its
    // packedHash equals the content digest.
    if (stored.packedSize == contentSize && shared::TSha256Helper::digestsEqual(stored.packedHash, contentDigest)) {
        stored.unpack = false;
        return stored;
    }
    // A container is trusted only when it unpacks to the very content: a
    // player who downloads it gets exactly what the manifest promises.
    try {
        // Unpacked before the container check; any decompression error, a non-container, a wrong
        // size or a wrong digest all make the chunk count as absent.
        const QByteArray content = shared::TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(bytes);
        if (!shared::TCompressionHelper::isContainer(bytes) || static_cast<quint64>(content.size()) != contentSize ||
            !shared::TSha256Helper::digestsEqual(shared::TSha256Helper::hash(content), contentDigest)) {
            return std::nullopt;
        }
    } catch (const shared::TDecompressionError&) {
        return std::nullopt;
    }
    stored.unpack = true;
    return stored;
}

TStoredChunk TChunkStore::store(const QByteArray& contentDigest, const QByteArray& storedBytes, bool unpack) const
{
    writeFileAtomicallyUnsynced(fullPathFor(contentDigest), storedBytes);
    TStoredChunk stored;
    stored.packedSize = static_cast<quint64>(storedBytes.size());
    // For raw content the stored bytes are the content, so their hash is the content digest and is
    // not computed a second time.
    stored.packedHash = unpack ? shared::TSha256Helper::hash(storedBytes) : contentDigest;
    stored.unpack = unpack;
    return stored;
}

} // namespace korvane::packaging
