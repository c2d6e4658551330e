/*
 * Serialises package and asset manifest models to indented JSON. Both toJson overloads build a
 * root object. chunksArray writes each chunk with its packed and unpacked fields, and filesArray
 * writes each file with its chunk positions and, when present, its full chunk's download fields
 * merged into the same object. Digests are held as raw bytes and written as lowercase hex, and
 * sizes pass through a double. Package manifests leave out empty text fields and a zero chunk
 * average; asset manifests hold only version, chunks and files.
 */
#include "manifestwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "configuration/manifestkeys.h"

namespace korvane::packaging {

namespace keys = korvane::launcher::manifestkeys;

namespace {

// Sizes are written as JSON numbers; a double holds every integer up to 2^53,
// far beyond any file a package holds.
QJsonValue sizeValue(quint64 size)
{
    return QJsonValue(static_cast<double>(size));
}

QString hexText(const QByteArray& digest)
{
    // A 32-byte digest becomes 64 lowercase hex characters; an empty one gives an empty string.
    return QString::fromLatin1(digest.toHex());
}

void addChunkFields(QJsonObject& object, const TManifestChunk& chunk, bool withUnpackedFields)
{
    object.insert(keys::URL, chunk.url);
    object.insert(keys::PACKED_SIZE, sizeValue(chunk.packedSize));
    object.insert(keys::PACKED_HASH, hexText(chunk.packedHash));
    // Without the unpacked fields, only the URL, packed size, packed hash and unpack flag are
    // added, so the file object's own unpacked size and hash keep the file's values.
    if (withUnpackedFields) {
        object.insert(keys::UNPACKED_SIZE, sizeValue(chunk.unpackedSize));
        object.insert(keys::UNPACKED_HASH, hexText(chunk.unpackedHash));
    }
    // The unpack flag is written in every case, including its default true.
    object.insert(keys::UNPACK, chunk.unpack);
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
        object.insert(keys::LOCAL_FILE, file.localFile);
        object.insert(keys::UNPACKED_SIZE, sizeValue(file.size));
        object.insert(keys::UNPACKED_HASH, hexText(file.hash));
        object.insert(keys::EXECUTABLE, file.executable);
        QJsonArray positions;
        for (const int position : file.chunkPositions) {
            // Positions are written in the file's chunk order and may repeat.
            positions.append(position);
        }
        object.insert(keys::CHUNKS, positions);
        // Because the full chunk's URL and packed size sit in the file object itself,
        // chunksNamedBy counts that file entry as a chunk.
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
    // The package version is always text, while the asset version is written as whatever JSON
    // value it holds.
    root.insert(keys::VERSION, manifest.version);
    if (!manifest.executable.isEmpty()) {
        root.insert(keys::EXECUTABLE, manifest.executable);
    }
    if (!manifest.generation.isEmpty()) {
        root.insert(keys::GENERATION, manifest.generation);
    }
    if (!manifest.variant.isEmpty()) {
        root.insert(keys::VARIANT, manifest.variant);
    }
    root.insert(keys::PARAMETERS, QJsonArray::fromStringList(manifest.parameters));
    // Zero doubles as "not set", so a real average of 0 cannot be written.
    if (manifest.chunkAverage != 0) {
        root.insert(keys::CHUNK_AVERAGE, sizeValue(manifest.chunkAverage));
    }
    root.insert(keys::CHUNKS, chunksArray(manifest.chunks));
    root.insert(keys::FILES, filesArray(manifest.files));
    return documentBytes(root);
}

QByteArray TManifestWriter::toJson(const TAssetManifest& manifest)
{
    QJsonObject root;
    root.insert(keys::VERSION, manifest.version);
    root.insert(keys::CHUNKS, chunksArray(manifest.chunks));
    root.insert(keys::FILES, filesArray(manifest.files));
    return documentBytes(root);
}

} // namespace korvane::packaging
