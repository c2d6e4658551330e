#pragma once

#include "patchcost.h"
#include "sourcetree.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace korvane::packaging {

class TChunkPipeline;
struct TPublishedFile;

// The chunker's average that the launcher's package scan uses; chunks can only
// be reused by players when the manifests were cut with it.
constexpr unsigned long PRODUCTION_CHUNK_AVERAGE = 8ul * 1024 * 1024;
// LZMA preset for releases; lower presets are for tests and quick trials.
constexpr int RELEASE_COMPRESSION_LEVEL = 6;
// A chunk is served packed only when LZMA makes it at least this much smaller.
// Below that, a chunk is mostly data that does not compress, which LZMA decodes
// a byte at a time at some 14 MB/s per core: unpacking it would cost a player
// more time than downloading the few extra bytes of the plain chunk.
constexpr int DEFAULT_MINIMUM_SAVING_PERCENT = 25;

struct TPublishOptions
{
    QString sourceDirectory;
    // Receives the manifests and, unless storeDirectory says otherwise, the
    // chunk store in its folder "chunks".
    QString outputDirectory;
    // A chunk store elsewhere (for example shared by several packages) needs
    // the URL prefix under which players reach it.
    QString storeDirectory;
    QString chunkUrlPrefix;
    QString packageManifestName = QStringLiteral("package.json");
    QString assetManifestName = QStringLiteral("assets.json");
    // The publisher's Ed25519 private key (PEM); when set, every manifest gets
    // its detached signature beside it.
    QByteArray signingKeyPem;

    QString version;
    QString executable; // relative to the source directory
    QString generation; // "first" or "second", or empty
    QString variant;    // "regular", "preview", "beta", "test", or empty
    QStringList parameters;

    // Files whose relative path matches one of these patterns go to the asset
    // manifest. '*' matches within one path component, '**' across
    // components, '?' one character.
    QStringList assetPatterns;
    QString assetVersion;

    int compressionLevel = RELEASE_COMPRESSION_LEVEL;
    // 0 packs every chunk that LZMA makes smaller at all.
    int minimumSavingPercent = DEFAULT_MINIMUM_SAVING_PERCENT;
    unsigned long chunkAverage = PRODUCTION_CHUNK_AVERAGE;
    int threadCount = 0; // 0: one per core

    // Called from any thread with the bytes done so far and the total.
    std::function<void(quint64 processedBytes, quint64 totalBytes)> onProgress;
};

struct TPublishResult
{
    QString packageManifestPath;
    QString assetManifestPath; // empty without assets
    int fileCount = 0;
    quint64 totalBytes = 0;
    int distinctChunks = 0;
    quint64 distinctPackedBytes = 0;
    int writtenChunks = 0;         // packed and written by this publish
    quint64 writtenPackedBytes = 0;
    // Against the manifests this publish replaced, when there were any.
    std::optional<TPatchCost> patchCostFromReplaced;
    TPatchCost freshInstall;
};

// Publishes a directory as a package: every distinct chunk once into a
// content-addressed store, then the manifests, written last and atomically,
// so that players never see a manifest that names a chunk not yet stored.
class TPackagePublisher
{
public:
    explicit TPackagePublisher(TPublishOptions options);

    // Throws TPackagingError on bad options or input.
    TPublishResult publish();

private:
    void validateOptions() const;
    void checkExecutable(const std::vector<TSourceFile>& sources) const;
    void writeManifests(const QByteArray& packageJson, const QByteArray& assetJson, TPublishResult& result) const;
    static void countChunks(const std::vector<TPublishedFile>& published, const QByteArray& emptyDigest,
                            const TChunkPipeline& pipeline, TPublishResult& result);

    TPublishOptions m_options;
};

} // namespace korvane::packaging
