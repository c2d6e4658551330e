#include "manifestwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace korvane::packaging {

namespace {

// Sizes are written as JSON numbers; a double holds every integer up to 2^53,
// far beyond any file a package holds.
QJsonValue sizeValue(quint64 size)
{
    return QJsonValue(static_cast<double>(size));
}

QString hexText(const QByteArray& digest)
{
    return QString::fromLatin1(digest.toHex());
}

void addChunkFields(QJsonObject& object, const TManifestChunk& chunk, bool withUnpackedFields)
{
    object.insert(QStringLiteral("url"), chunk.url);
    object.insert(QStringLiteral("packedsize"), sizeValue(chunk.packedSize));
    object.insert(QStringLiteral("packedhash"), hexText(chunk.packedHash));
    if (withUnpackedFields) {
        object.insert(QStringLiteral("unpackedsize"), sizeValue(chunk.unpackedSize));
        object.insert(QStringLiteral("unpackedhash"), hexText(chunk.unpackedHash));
    }
    object.insert(QStringLiteral("unpack"), chunk.unpack);
}

QJsonArray chunksArray(const std::vector<TManifestChunk>& chunks)
{
    QJsonArray array;
    for (const TManifestChunk& chunk : chunks) {
        QJsonObject object;
        addChunkFields(object, chunk, true);
        array.append(object);
    }
    return array;
}

QJsonArray filesArray(const std::vector<TManifestFile>& files)
{
    QJsonArray array;
    for (const TManifestFile& file : files) {
        QJsonObject object;
        object.insert(QStringLiteral("localfile"), file.localFile);
        object.insert(QStringLiteral("unpackedsize"), sizeValue(file.size));
        object.insert(QStringLiteral("unpackedhash"), hexText(file.hash));
        object.insert(QStringLiteral("executable"), file.executable);
        QJsonArray positions;
        for (const int position : file.chunkPositions) {
            positions.append(position);
        }
        object.insert(QStringLiteral("chunks"), positions);
        if (file.fullChunk) {
            // The file's own size and hash already describe the unpacked side.
            addChunkFields(object, *file.fullChunk, false);
        }
        array.append(object);
    }
    return array;
}

QByteArray documentBytes(const QJsonObject& root)
{
    // QJsonObject keeps its keys sorted, so the text does not depend on the
    // order of insertion.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace

QByteArray TManifestWriter::toJson(const TPackageManifest& manifest)
{
    QJsonObject root;
    root.insert(QStringLiteral("version"), manifest.version);
    if (!manifest.executable.isEmpty()) {
        root.insert(QStringLiteral("executable"), manifest.executable);
    }
    if (!manifest.generation.isEmpty()) {
        root.insert(QStringLiteral("generation"), manifest.generation);
    }
    if (!manifest.variant.isEmpty()) {
        root.insert(QStringLiteral("variant"), manifest.variant);
    }
    root.insert(QStringLiteral("parameters"), QJsonArray::fromStringList(manifest.parameters));
    if (manifest.chunkAverage != 0) {
        root.insert(QStringLiteral("chunkaverage"), sizeValue(manifest.chunkAverage));
    }
    root.insert(QStringLiteral("chunks"), chunksArray(manifest.chunks));
    root.insert(QStringLiteral("files"), filesArray(manifest.files));
    return documentBytes(root);
}

QByteArray TManifestWriter::toJson(const TAssetManifest& manifest)
{
    QJsonObject root;
    root.insert(QStringLiteral("version"), manifest.version);
    root.insert(QStringLiteral("chunks"), chunksArray(manifest.chunks));
    root.insert(QStringLiteral("files"), filesArray(manifest.files));
    return documentBytes(root);
}

} // namespace korvane::packaging
