/*
 * Predicts what players download by replaying the launcher's per-file decision. predict walks the
 * target's files and skips those whose unpacked metadata matches the installed file at the same
 * path. For the rest it asks chunksToFetch, matching against the previous version's listed chunks,
 * or wholeFileToFetch which chunks to fetch. TDownloadSet charges each chunk URL once, and
 * readManifests builds readers from files on disk.
 */
#include "patchcost.h"

#include "packagingerror.h"

#include "installation/chunkmatcher.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

namespace korvane::packaging {

using korvane::launcher::chunksToFetch;
using korvane::launcher::TChunkedFileInPackage;
using korvane::launcher::TChunkInPackage;
using korvane::launcher::TChunkMatcher;
using korvane::launcher::TFileInPackage;
using korvane::launcher::TFileToDownload;
using korvane::launcher::TPackageConfigurationReader;
using korvane::launcher::wholeFileToFetch;

namespace {

// Deduplicates by resolved URL, so a chunk shared by several files is charged once. A chunk with
// an empty URL is never counted.
class TDownloadSet
{
public:
    void add(const TChunkInPackage& chunk)
    {
        const QString url = chunk.fileUrl().toString();
        if (url.isEmpty() || m_urls.contains(url)) {
            return;
        }
        m_urls.insert(url);
        m_cost.chunkCount += 1;
        m_cost.packedBytes += chunk.packedFileMetadata().fileSize();
    }
    TPatchCost& cost() { return m_cost; }

private:
    QSet<QString> m_urls;
    TPatchCost m_cost;
};

TPatchCost predict(const TPackageConfigurationReader* installed, const TPackageConfigurationReader& target)
{
    TDownloadSet downloads;
    // With no installed manifest this counts as the same average, so a fresh-install prediction is
    // marked exact.
    const bool sameAverage = !installed || installed->chunkAverage() == target.chunkAverage();
    downloads.cost().exact = sameAverage;
    for (const TFileInPackage& file : target.containedFiles()) {
        const TFileInPackage* previous = nullptr;
        if (installed) {
            const auto found = installed->findFileByRelativePath(file.relativeLocalPath());
            if (found != installed->containedFiles().end()) {
                previous = &*found;
            }
        }
        if (previous && previous->unpackedFileMetadata() == file.unpackedFileMetadata()) {
            continue;
        }
        downloads.cost().changedFiles += 1;
        // The scan's own decision, with the previous version's listed chunks
        // standing in for the player's copy of the file.
        const TChunkedFileInPackage targetFile(file, target.containedChunks());
        TFileToDownload fetched;
        // Chunk matching needs at least two chunks, a previous version and the same chunk average.
        // A one-chunk file or a new path is fetched whole.
        if (file.chunks().size() >= 2 && previous && sameAverage) {
            TChunkMatcher matcher(targetFile);
            matcher.addListedPieces(previous->chunks(), installed->containedChunks());
            fetched = chunksToFetch(file, targetFile, matcher);
        } else {
            fetched = wholeFileToFetch(file, targetFile);
        }
        for (const int index : fetched.chunksToDownload()) {
            // These indices refer to the chunk list of fetched.fileData(), not to the manifest's
            // global chunk list.
            downloads.add(fetched.fileData().chunks().at(static_cast<size_t>(index)));
        }
    }
    return downloads.cost();
}

QByteArray readManifestFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw TPackagingError(QStringLiteral("Cannot read manifest '%1': %2").arg(path, file.errorString()));
    }
    return file.readAll();
}

QUrl folderUrl(const QString& path)
{
    // The file's folder with a trailing '/', so relative chunk URLs resolve inside it.
    return QUrl::fromLocalFile(QFileInfo(path).absolutePath() + QLatin1Char('/'));
}

} // namespace

TPatchCost TPatchCostCalculator::update(const TPackageConfigurationReader& installed,
                                        const TPackageConfigurationReader& target)
{
    return predict(&installed, target);
}

TPatchCost TPatchCostCalculator::freshInstall(const TPackageConfigurationReader& target)
{
    return predict(nullptr, target);
}

TPackageConfigurationReader TPatchCostCalculator::readManifests(const QString& packageManifestPath,
                                                                const QString& assetManifestPath)
{
    QByteArray assets;
    QUrl assetBase;
    if (!assetManifestPath.isEmpty()) {
        assets = readManifestFile(assetManifestPath);
        assetBase = folderUrl(assetManifestPath);
    }
    TPackageConfigurationReader reader(readManifestFile(packageManifestPath), assets, folderUrl(packageManifestPath),
                                       assetBase);
    // One check covers both documents, so whenever an asset path was given the message names it as
    // a possible cause.
    if (!reader.initializedSuccessfully()) {
        throw TPackagingError(
            QStringLiteral("'%1' is not a valid package manifest%2.")
                .arg(packageManifestPath,
                     assetManifestPath.isEmpty()
                         ? QString()
                         : QStringLiteral(" (or '%1' not a valid asset manifest)").arg(assetManifestPath)));
    }
    return reader;
}

} // namespace korvane::packaging
