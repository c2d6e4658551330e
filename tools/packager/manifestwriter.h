#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace korvane::packaging {

// A chunk as the launcher downloads it.
struct TManifestChunk
{
    QString url; // relative to the manifest
    quint64 packedSize = 0;
    QByteArray packedHash; // raw bytes
    quint64 unpackedSize = 0;
    QByteArray unpackedHash; // raw bytes
    bool unpack = true;
};

struct TManifestFile
{
    QString localFile;
    quint64 size = 0;
    QByteArray hash; // raw bytes
    bool executable = false;
    std::vector<int> chunkPositions; // into the launcher's combined chunk list
    // The whole file as one download; only for files of at most one chunk.
    std::optional<TManifestChunk> fullChunk;
};

struct TPackageManifest
{
    QString version;
    QString executable; // left out when empty
    QString generation; // left out when empty
    QString variant; // left out when empty
    QStringList parameters;
    quint64 chunkAverage = 0; // "chunkaverage"; left out when 0
    std::vector<TManifestChunk> chunks;
    std::vector<TManifestFile> files;
};

struct TAssetManifest
{
    QJsonValue version; // a number or a string
    std::vector<TManifestChunk> chunks;
    std::vector<TManifestFile> files;
};

// Manifest texts. The same model always gives the same bytes: keys are
// written in a fixed order and numbers as integers.
class TManifestWriter
{
public:
    static QByteArray toJson(const TPackageManifest& manifest);
    static QByteArray toJson(const TAssetManifest& manifest);
};

} // namespace korvane::packaging
