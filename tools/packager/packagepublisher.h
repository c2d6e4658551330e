#pragma once

#include "chunkencoder.h"
#include "patchcost.h"
#include "sourcetree.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvane::packaging {

class TChunkPipeline;
struct TPackingRule;
struct TPublishedFile;

// The chunk average of a manifest that names none, which every launcher's
// package scan uses for it. A manifest cut at another average names it, and
// launchers that know the member cut installed files the same way.
constexpr unsigned long PRODUCTION_CHUNK_AVERAGE =
    korvane::launcher::TPackageConfigurationReader::DEFAULT_CHUNK_AVERAGE;
// A chunk is served packed only when LZMA makes it at least this much smaller.
// Below that, a chunk is mostly data that does not compress, which LZMA decodes
// a byte at a time at some 14 MB/s per core: unpacking it would cost a player
// more time than downloading the few extra bytes of the plain chunk.
constexpr int DEFAULT_MINIMUM_SAVING_PERCENT = 25;
// zstd stores what does not compress as raw blocks and decodes everything at
// hundreds of MB/s per core, so any saving is worth serving packed.
constexpr int DEFAULT_ZSTD_MINIMUM_SAVING_PERCENT = 0;

inline int defaultMinimumSavingPercent(EChunkCodec codec)
{
    return codec == EChunkCodec::Zstd ? DEFAULT_ZSTD_MINIMUM_SAVING_PERCENT : DEFAULT_MINIMUM_SAVING_PERCENT;
}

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
    QString variant; // "regular", "preview", "beta", "test", or empty
    QStringList parameters;

    // Files whose relative path matches one of these patterns go to the asset
    // manifest. '*' matches within one path component, '**' across
    // components, '?' one character.
    QStringList assetPatterns;
    QString assetVersion;

    EChunkCodec codec = EChunkCodec::Lzma;
    // Empty: the codec's release level.
    std::optional<int> compressionLevel;
    // 0 packs every chunk that gets smaller at all. Empty: the codec's default.
    std::optional<int> minimumSavingPercent;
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
    int writtenChunks = 0; // packed and written by this publish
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
    // sourceTree reads the source directory; tests pass one that fails on purpose.
    explicit TPackagePublisher(TPublishOptions options,
                               std::shared_ptr<const TSourceTree> sourceTree = std::make_shared<TSourceTree>());

    // Throws TPackagingError on bad options or input.
    TPublishResult publish();

private:
    // The codec's release level and saving rule unless the options say otherwise.
    TPackingRule packingRule() const;
    void validateOptions() const;
    void checkExecutable(const std::vector<TSourceFile>& sources) const;
    void writeManifests(const QByteArray& packageJson, const QByteArray& assetJson, TPublishResult& result) const;
    static void countChunks(const std::vector<TPublishedFile>& published, const QByteArray& emptyDigest,
                            const TChunkPipeline& pipeline, TPublishResult& result);

    TPublishOptions m_options;
    std::shared_ptr<const TSourceTree> m_pSourceTree;
};

} // namespace korvane::packaging
