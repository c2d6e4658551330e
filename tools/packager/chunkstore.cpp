#include "chunkstore.h"

#include "atomicwrite.h"

#include "shared/sha256.h"

#include <QFile>

namespace korvane::packaging {

namespace {

constexpr char CONTAINER_MARKER = 0x70;
constexpr unsigned char CODEC_LIMIT = 24;
constexpr int LEB128_MAX_BYTES = 10;

// The unpacked size a container announces, or nothing when the bytes do not
// start like a container.
std::optional<quint64> announcedContentSize(const QByteArray& bytes)
{
    qsizetype position = 0;
    while (position < bytes.size() && bytes.at(position) == 0) {
        ++position;
    }
    if (bytes.size() - position < 3 || bytes.at(position) != CONTAINER_MARKER
        || static_cast<unsigned char>(bytes.at(position + 1)) >= CODEC_LIMIT) {
        return std::nullopt;
    }
    position += 2;
    quint64 value = 0;
    for (int shift = 0; shift < 7 * LEB128_MAX_BYTES && position < bytes.size(); shift += 7) {
        const auto byte = static_cast<unsigned char>(bytes.at(position++));
        value |= static_cast<quint64>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

TChunkStore::TChunkStore(const QString& rootDirectory)
    : m_rootDirectory(rootDirectory)
{
}

QString TChunkStore::relativePathFor(const QByteArray& contentDigest)
{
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
    if (stored.packedSize == contentSize && shared::TSha256Helper::digestsEqual(stored.packedHash, contentDigest)) {
        stored.unpack = false;
        return stored;
    }
    const std::optional<quint64> announced = announcedContentSize(bytes);
    if (!announced || *announced != contentSize) {
        return std::nullopt;
    }
    stored.unpack = true;
    return stored;
}

TStoredChunk TChunkStore::store(const QByteArray& contentDigest, const QByteArray& storedBytes, bool unpack) const
{
    writeFileAtomically(fullPathFor(contentDigest), storedBytes);
    TStoredChunk stored;
    stored.packedSize = static_cast<quint64>(storedBytes.size());
    stored.packedHash = unpack ? shared::TSha256Helper::hash(storedBytes) : contentDigest;
    stored.unpack = unpack;
    return stored;
}

} // namespace korvane::packaging
