/*
 * Publishes a source directory as a chunked package. publish() validates the options, scans the
 * tree and feeds every file through a TChunkPipeline that keeps each distinct chunk in the store,
 * then sorts files between the package and asset manifests by pattern and passes both JSON
 * documents to writeManifests. writeManifests works out the patch cost against the manifests being
 * replaced, flushes the store, writes this release's kept copies and then the live manifests
 * (asset before package), records the release and removes a stale asset manifest. countChunks then
 * totals distinct and newly written chunks from the pipeline's records. The constructor fills in
 * defaults that validation and publishing read from m_options, not from the caller's copy.
 */
#include "packagepublisher.h"

#include "configuration/manifestkeys.h"
#include "releasesigning.h"
#include "shared/releasesignature.h"

#include "atomicwrite.h"
#include "chunkpipeline.h"
#include "chunkstore.h"
#include "manifestassembler.h"
#include "manifestwriter.h"
#include "packagingerror.h"
#include "pathpattern.h"
#include "precompressedcopy.h"
#include "releasehistory.h"
#include "sourcetree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QSet>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <array>
#include <numeric>

namespace korvane::packaging {

namespace {

// Copies a fixed array of Latin-1 keys into a QStringList, so validation can use contains() and
// join() on it for its checks and messages.
template <std::size_t N> QStringList valueList(const std::array<QLatin1String, N>& values)
{
    QStringList list;
    for (const QLatin1String value : values) {
        list.append(value);
    }
    return list;
}

// Built once during static initialization from the launcher's own key arrays, so the names
// accepted here are exactly the ones the launcher defines.
const QStringList GENERATIONS = valueList(korvane::launcher::manifestkeys::GENERATIONS);
const QStringList VARIANTS = valueList(korvane::launcher::manifestkeys::VARIANTS);

bool isInside(const QString& path, const QString& directory)
{
    const QString cleanPath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString cleanDirectory = QDir::cleanPath(QFileInfo(directory).absoluteFilePath());
    // Compares cleaned absolute paths, and the directory itself counts as inside. The appended '/'
    // keeps "/a/src2" from matching "/a/src", while "/a/src/out" does match it.
    return cleanPath == cleanDirectory || cleanPath.startsWith(cleanDirectory + QLatin1Char('/'));
}

bool isPlainFileName(const QString& name)
{
    // Refuses either separator and "." or "..", so a manifest name joined to the output directory
    // names a file directly in that directory.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
        name != QLatin1String(".") && name != QLatin1String("..");
}

// An asset version that is a whole number is written as a number, which is
// how the launcher compares it; anything else stays text.
QJsonValue assetVersionValue(const QString& version)
{
    bool isNumber = false;
    const int number = version.toInt(&isNumber);
    // The round trip keeps only canonical integers: "12" becomes the number 12, while "012", "+12"
    // and "1.5" stay text because "012" and "+12" print back as "12" and "1.5" does not parse.
    if (isNumber && QString::number(number) == version) {
        return QJsonValue(number);
    }
    return QJsonValue(version);
}

} // namespace

TPackagePublisher::TPackagePublisher(TPublishOptions options, std::shared_ptr<const TSourceTree> sourceTree)
    : m_options(std::move(options)),
      m_pSourceTree(std::move(sourceTree))
{
    // Only when no store is given does it move to "<output>/chunks" with prefix "chunks/". A store
    // set explicitly keeps whatever prefix was given, so an empty one is later rejected by
    // validateOptions.
    if (m_options.storeDirectory.isEmpty() && !m_options.outputDirectory.isEmpty()) {
        m_options.storeDirectory = m_options.outputDirectory + QStringLiteral("/chunks");
        if (m_options.chunkUrlPrefix.isEmpty()) {
            m_options.chunkUrlPrefix = QStringLiteral("chunks/");
        }
    }
    // Ensures the prefix ends in '/', so "cdn" becomes "cdn/" and a chunk name appended to it
    // names a path below it.
    if (!m_options.chunkUrlPrefix.isEmpty() && !m_options.chunkUrlPrefix.endsWith(QLatin1Char('/'))) {
        m_options.chunkUrlPrefix += QLatin1Char('/');
    }
    if (m_options.threadCount <= 0) {
        // Zero or a negative count both fall back to one thread per core, as QThread reports it.
        m_options.threadCount = QThread::idealThreadCount();
    }
}

TPackingRule TPackagePublisher::packingRule() const
{
    // value_or fills in codec defaults only for unset fields, so an explicit 0 for the saving
    // percent is kept as given.
    return {m_options.compressionLevel.value_or(releaseCompressionLevel(m_options.codec)),
            m_options.minimumSavingPercent.value_or(defaultMinimumSavingPercent(m_options.codec)), m_options.codec};
}

void TPackagePublisher::validateOptions() const
{
    const TPublishOptions& options = m_options;
    // The checks run in order and the first failure throws, so each message reports a single
    // problem.
    if (options.sourceDirectory.isEmpty() || options.outputDirectory.isEmpty()) {
        throw TPackagingError(QStringLiteral("A source directory and an output directory are needed."));
    }
    if (options.version.isEmpty()) {
        throw TPackagingError(QStringLiteral("A package version is needed."));
    }
    if (!options.generation.isEmpty() && !GENERATIONS.contains(options.generation)) {
        throw TPackagingError(QStringLiteral("Unknown generation '%1' (expected one of: %2).")
                                  .arg(options.generation, GENERATIONS.join(QStringLiteral(", "))));
    }
    if (!options.variant.isEmpty() && !VARIANTS.contains(options.variant)) {
        throw TPackagingError(QStringLiteral("Unknown variant '%1' (expected one of: %2).")
                                  .arg(options.variant, VARIANTS.join(QStringLiteral(", "))));
    }
    // Checked after the defaults are applied, so a codec's own release level is held to that
    // codec's range as well.
    const TPackingRule packing = packingRule();
    if (packing.compressionLevel < minimumCompressionLevel(packing.codec) ||
        packing.compressionLevel > maximumCompressionLevel(packing.codec)) {
        throw TPackagingError(QStringLiteral("Compression level %1 is out of range for %2 (%3 to %4).")
                                  .arg(packing.compressionLevel)
                                  .arg(chunkCodecName(packing.codec))
                                  .arg(minimumCompressionLevel(packing.codec))
                                  .arg(maximumCompressionLevel(packing.codec)));
    }
    if (packing.minimumSavingPercent < 0 || packing.minimumSavingPercent > 100) {
        throw TPackagingError(
            QStringLiteral("Minimum saving %1 % is out of range (0 to 100).").arg(packing.minimumSavingPercent));
    }
    if (!isPlainFileName(options.packageManifestName) || !isPlainFileName(options.assetManifestName) ||
        options.packageManifestName == options.assetManifestName) {
        // The two names must differ, or both manifests would be written to the same path in the
        // output directory.
        throw TPackagingError(QStringLiteral("Manifest names must be two different plain file names."));
    }
    if (!options.assetPatterns.isEmpty() && options.assetVersion.isEmpty()) {
        throw TPackagingError(QStringLiteral("Asset patterns need an asset version."));
    }
    // Because of the constructor's defaults, this fires only when storeDirectory was set
    // explicitly without a prefix.
    if (options.chunkUrlPrefix.isEmpty()) {
        throw TPackagingError(
            QStringLiteral("A chunk store outside the output directory needs the URL prefix players reach it under."));
    }
    // The launcher appends a relative URL to the manifest's folder even when it
    // starts with '/', so such a prefix would not mean the server root.
    if (options.chunkUrlPrefix.startsWith(QLatin1Char('/'))) {
        throw TPackagingError(QStringLiteral("Chunk URL prefix '%1' must be relative to the manifest or a full URL.")
                                  .arg(options.chunkUrlPrefix));
    }
    // The store is checked as well as the output, because either one lying inside the source would
    // be scanned as content on a later publish.
    for (const QString& directory : {options.outputDirectory, options.storeDirectory}) {
        if (isInside(directory, options.sourceDirectory)) {
            throw TPackagingError(
                QStringLiteral("'%1' lies inside the source directory; it would be published.").arg(directory));
        }
    }
}

void TPackagePublisher::checkExecutable(const std::vector<TSourceFile>& sources) const
{
    if (m_options.executable.isEmpty()) {
        return;
    }
    // cleanPath lets "./bin/app" match the scanned relative path "bin/app". The manifest stores
    // the same cleaned form.
    const QString executable = QDir::cleanPath(m_options.executable);
    const auto found = std::find_if(sources.cbegin(), sources.cend(),
                                    [&](const TSourceFile& file) { return file.relativePath == executable; });
    if (found == sources.cend()) {
        throw TPackagingError(
            QStringLiteral("Executable '%1' is not a file inside the source directory.").arg(m_options.executable));
    }
    // The launcher gives a file execute permission only when its manifest
    // entry says so, which follows the file's mode here.
    if (!found->executable) {
        throw TPackagingError(QStringLiteral("Executable '%1' has no execute permission.").arg(m_options.executable));
    }
}

TPublishResult TPackagePublisher::publish()
{
    validateOptions();
    // Nothing has been written yet at this point, so a scan failure leaves the store and output
    // untouched.
    const std::vector<TSourceFile> sources = m_pSourceTree->scan(m_options.sourceDirectory);
    checkExecutable(sources);

    TPublishResult result;
    result.fileCount = static_cast<int>(sources.size());
    // Summed in quint64 so totals above 4 GiB do not wrap. This total is the second argument
    // passed to every onProgress call.
    result.totalBytes = std::accumulate(sources.cbegin(), sources.cend(), quint64(0),
                                        [](quint64 sum, const TSourceFile& file) { return sum + file.size; });

    const TChunkStore store(m_options.storeDirectory);
    const quint64 totalBytes = result.totalBytes;
    // The progress lambda captures copies of the callback and the total rather than this, so
    // pipeline threads never read m_options.
    const auto onProgress = m_options.onProgress;
    TChunkPipeline pipeline(store, packingRule(), m_options.chunkAverage, m_options.threadCount,
                            [onProgress, totalBytes](quint64 processed) {
                                if (onProgress) {
                                    onProgress(processed, totalBytes);
                                }
                            });
    std::vector<TPublishedFile> published;
    published.reserve(sources.size());
    bool hasEmptyFile = false;
    for (const TSourceFile& source : sources) {
        TPublishedFile file;
        // Points into sources, which stays unchanged until publish returns, so the pointer stays
        // valid through assembly and counting.
        file.source = &source;
        file.cut = pipeline.addFile(source);
        // A file with no chunk digests is empty. If any such file exists, a single empty chunk is
        // stored, and its digest stands in for every empty file in the manifests and in the
        // counts.
        hasEmptyFile = hasEmptyFile || file.cut.chunkDigests.empty();
        published.push_back(std::move(file));
    }
    const QByteArray emptyDigest = hasEmptyFile ? pipeline.addContent(QByteArray()) : QByteArray();
    // Every addFile and addContent call comes before finish; the assembler and countChunks query
    // the pipeline only after it.
    pipeline.finish();

    std::vector<const TPublishedFile*> packageFiles;
    std::vector<const TPublishedFile*> assetFiles;
    for (const TPublishedFile& file : published) {
        // A file matching any pattern goes to the asset list. With no patterns, every file goes to
        // the package list, and both lists keep the scan order.
        const bool isAsset =
            std::any_of(m_options.assetPatterns.cbegin(), m_options.assetPatterns.cend(),
                        [&](const QString& pattern) { return matchesPathPattern(file.source->relativePath, pattern); });
        (isAsset ? assetFiles : packageFiles).push_back(&file);
    }

    const TManifestAssembler assembler(pipeline, m_options.chunkUrlPrefix, emptyDigest);
    TPackageManifest packageManifest;
    packageManifest.version = m_options.version;
    packageManifest.executable = m_options.executable.isEmpty() ? QString() : QDir::cleanPath(m_options.executable);
    packageManifest.generation = m_options.generation;
    packageManifest.variant = m_options.variant;
    packageManifest.parameters = m_options.parameters;
    // Left out at the default, so that such manifests stay as they always were.
    if (m_options.chunkAverage != PRODUCTION_CHUNK_AVERAGE) {
        packageManifest.chunkAverage = m_options.chunkAverage;
    }
    // Package chunks are numbered from 0, and asset chunks start at the package chunk count. With
    // 40 package chunks, for example, the first asset chunk is index 40.
    assembler.assemble(packageFiles, 0, packageManifest.chunks, packageManifest.files);
    QByteArray assetJson;
    // Without patterns assetJson stays empty, which writeManifests takes as the signal to remove
    // any old asset manifest.
    if (!m_options.assetPatterns.isEmpty()) {
        TAssetManifest assetManifest;
        assetManifest.version = assetVersionValue(m_options.assetVersion);
        assembler.assemble(assetFiles, static_cast<int>(packageManifest.chunks.size()), assetManifest.chunks,
                           assetManifest.files);
        assetJson = TManifestWriter::toJson(assetManifest);
    }
    writeManifests(TManifestWriter::toJson(packageManifest), assetJson, result);
    countChunks(published, emptyDigest, pipeline, result);
    return result;
}

void TPackagePublisher::writeManifests(const QByteArray& packageJson, const QByteArray& assetJson,
                                       TPublishResult& result) const
{
    const QDir output(m_options.outputDirectory);
    const QString packagePath = output.absoluteFilePath(m_options.packageManifestName);
    const QString assetPath = output.absoluteFilePath(m_options.assetManifestName);
    // A file URL with a trailing '/', so relative chunk URLs resolve inside the output folder and
    // not against its parent. It serves as the base for both manifests.
    const QUrl outputUrl = QUrl::fromLocalFile(output.absolutePath() + QLatin1Char('/'));
    const korvane::launcher::TPackageConfigurationReader next(packageJson, assetJson, outputUrl, outputUrl);
    // The fresh-install cost is always computed; the update cost only when an old package manifest
    // exists and can be read.
    result.freshInstall = TPatchCostCalculator::freshInstall(next);
    // The manifests being replaced, to tell the publisher what the update
    // costs players who have them.
    if (QFileInfo::exists(packagePath)) {
        try {
            // The old asset manifest is read only if it exists, so replacing a release that had no
            // assets still yields a cost.
            const auto previous =
                TPatchCostCalculator::readManifests(packagePath, QFileInfo::exists(assetPath) ? assetPath : QString());
            result.patchCostFromReplaced = TPatchCostCalculator::update(previous, next);
        } catch (const TPackagingError&) {
            // An unreadable old manifest only means there is no cost to report.
        }
    }

    // Chunks first (on the disk, not only in the cache), then the asset
    // manifest, the package manifest last: each file is replaced in one step,
    // and every chunk a manifest names is already in place when the manifest
    // appears.
    syncFileSystem(m_options.storeDirectory);
    // Each release also keeps its manifests under names of its own, which later
    // publishes never replace: a configuration that names them can roll back
    // to this release or offer it as a staged rollout's previous build.
    TRelease release;
    release.version = m_options.version;
    release.packageManifest = TReleaseHistory::keptName(m_options.packageManifestName, m_options.version);
    if (!assetJson.isEmpty()) {
        release.assetManifest = TReleaseHistory::keptName(m_options.assetManifestName, m_options.version);
        writeReleaseDocument(output.absoluteFilePath(release.assetManifest), assetJson, m_options.signingKeyPem);
    }
    writeReleaseDocument(output.absoluteFilePath(release.packageManifest), packageJson, m_options.signingKeyPem);
    if (!assetJson.isEmpty()) {
        // The asset manifest goes live before the package manifest, so the new package manifest
        // never appears beside an asset manifest numbered for another release.
        writeReleaseDocument(assetPath, assetJson, m_options.signingKeyPem);
        result.assetManifestPath = assetPath;
    }
    writeReleaseDocument(packagePath, packageJson, m_options.signingKeyPem);
    result.packageManifestPath = packagePath;
    // Recorded only after every document is written, so a write that throws leaves this release
    // out of the history.
    TReleaseHistory::record(output.absolutePath(), release);
    if (assetJson.isEmpty() && QFileInfo::exists(assetPath)) {
        // A stale asset manifest would pair old asset files with the new
        // package manifest's chunk positions.
        QFile::remove(assetPath);
        // The signature and precompressed copy are removed along with the manifest, so neither
        // outlives the document it belongs to.
        QFile::remove(shared::TReleaseVerifier::signaturePath(assetPath));
        QFile::remove(precompressedCopyPath(assetPath));
    }
}

void TPackagePublisher::countChunks(const std::vector<TPublishedFile>& published, const QByteArray& emptyDigest,
                                    const TChunkPipeline& pipeline, TPublishResult& result)
{
    // Keyed by digest, so a chunk shared by several files, or repeated within one file, is counted
    // once.
    QSet<QByteArray> counted;
    for (const TPublishedFile& file : published) {
        std::vector<QByteArray> digests = file.cut.chunkDigests;
        if (digests.empty()) {
            // Empty files list no digests, so the shared empty digest takes their place.
            // emptyDigest is only non-empty, and only reached here, when some file was empty.
            digests.push_back(emptyDigest);
        }
        for (const QByteArray& digest : digests) {
            if (counted.contains(digest)) {
                continue;
            }
            counted.insert(digest);
            const TChunkRecord& record = pipeline.chunk(digest);
            result.distinctChunks += 1;
            result.distinctPackedBytes += record.stored.packedSize;
            // Chunks that were already in the store are counted as distinct but not as written, so
            // republishing unchanged content reports zero written chunks.
            if (record.written) {
                result.writtenChunks += 1;
                result.writtenPackedBytes += record.stored.packedSize;
            }
        }
    }
}

} // namespace korvane::packaging
