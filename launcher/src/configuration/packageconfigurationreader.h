#pragma once

#include "configuration/chunkinpackage.h"
#include "configuration/fileinpackage.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace korvane::launcher {

// One build's package manifest and optional asset manifest, read into a single
// model: the files (sorted by path), the combined chunk list (package chunks,
// then asset chunks), the executable and its parameters, and both versions.
//
// Reading is lenient: missing or mistyped keys take defaults. Only a manifest
// that is not JSON, one beyond the limits below, or one whose chunk map cannot
// describe its files (positions outside the combined chunk list, chunks whose
// sizes do not add up to their file's size, one chunk URL named with two
// different contents) is rejected; the reader then stays empty and reports
// initializedSuccessfully() false.
class TPackageConfigurationReader
{
public:
    static const QString UNKNOWN_VERSION;
    // The average chunk size the package was cut with, which the scan needs to
    // cut installed files the same way. A manifest without the top-level
    // "chunkaverage" member was cut at the default. Outside the usable range the
    // scan's memory (a buffer of 18 averages per worker) or its per-file matching
    // (pieces times chunks) would grow without need, so such a value counts as
    // absent: installing stays correct, only less is reused.
    static constexpr quint64 DEFAULT_CHUNK_AVERAGE = 8 * 1024 * 1024;
    static constexpr quint64 MIN_CHUNK_AVERAGE = 64 * 1024;
    static constexpr quint64 MAX_CHUNK_AVERAGE = DEFAULT_CHUNK_AVERAGE;
    static bool isUsableChunkAverage(quint64 average)
    {
        return average >= MIN_CHUNK_AVERAGE && average <= MAX_CHUNK_AVERAGE;
    }
    // Limits of what a manifest may hold; beyond any of them the manifest is
    // refused with a critical log line (the reader stays empty), so reading never
    // takes memory out of proportion to a real package. The largest package has
    // some 600,000 chunks and files in about 92 MB.
    static constexpr quint64 MAX_MANIFEST_BYTES = quint64(256) << 20;
    // Chunks and files of both manifests together.
    static constexpr std::size_t MAX_MANIFEST_ENTRIES = 2000000;
    static constexpr std::size_t MAX_CHUNK_POSITIONS = 8000000;
    // The text of one chunk or file entry (a file of a million chunks fits).
    static constexpr qsizetype MAX_ENTRY_BYTES = qsizetype(8) << 20;

    // Whether relativePath names, in the package folder itself, one of the files
    // the launcher keeps there (installation markers, asset copy, default and
    // patch markers, their signatures and temporary copies), in any letter case:
    // a package file of that name would be overwritten by the launcher's own. A
    // manifest listing one is refused. markerNames adds the marker names the
    // launcher settings give, where they differ from the built-in ones.
    static bool isLauncherFileName(const QString& relativePath, const QStringList& markerNames = {});

    TPackageConfigurationReader();
    // The bases are the directories the manifests were fetched from (or the
    // installation directory as a local-file URL); relative URLs resolve against
    // the base of the manifest that names them. An empty asset manifest means none.
    TPackageConfigurationReader(QByteArray packageJsonData, QByteArray assetJsonData, const QUrl& packageBaseUrl,
                                const QUrl& assetBaseUrl);

    // "?" when the manifest gives none.
    QString packageVersion() const;
    QString assetVersion() const;
    // "P<package version> A<asset version>", e.g. "P12 A7" or "P12 A?": what tells
    // an installed package from the one the server offers.
    QString combinedPackageAndAssetVersion() const;

    const QString& relativeExecutablePath() const { return m_relativeExecutablePath; }
    const QStringList& executableParameters() const { return m_executableParameters; }
    int clientGeneration() const { return m_clientGeneration; }
    int clientVariant() const { return m_clientVariant; }
    // The package manifest's usable "chunkaverage", else DEFAULT_CHUNK_AVERAGE.
    quint64 chunkAverage() const { return m_chunkAverage; }

    const TChunkInPackageVector& containedChunks() const { return m_containedChunks; }
    const TFileInPackageVector& containedFiles() const { return m_containedFiles; }
    TFileInPackageVector::const_iterator findFileByRelativePath(const QString& relativePath) const;

    bool initializedSuccessfully() const { return m_initializedSuccessfully; }

    const QByteArray& rawPackageJsonData() const { return m_rawPackageJsonData; }
    const QByteArray& rawAssetJsonData() const { return m_rawAssetJsonData; }
    // Detached signature files of the two raw manifests when releases are
    // signed (empty otherwise), kept beside the installed copies so that what
    // is read back from disk can be checked as well.
    const QByteArray& packageSignature() const { return m_packageSignature; }
    const QByteArray& assetSignature() const { return m_assetSignature; }
    void setSignatures(const QByteArray& packageSignature, const QByteArray& assetSignature)
    {
        m_packageSignature = packageSignature;
        m_assetSignature = assetSignature;
    }
    const QUrl& packageBaseUrl() const { return m_packageBaseUrl; }
    const QUrl& assetBaseUrl() const { return m_assetBaseUrl; }

private:
    enum class EManifest
    {
        Package,
        Asset
    };
    bool readManifest(const QByteArray& data, EManifest manifest);
    void readPackageManifest(const QJsonObject& root);
    void readAssetManifest(const QJsonObject& root);
    bool chunkPositionsLieInsideChunkList() const;
    bool chunksDescribeTheirFiles() const;
    void clearContent();

    QUrl m_packageBaseUrl;
    QUrl m_assetBaseUrl;
    QString m_packageVersion;
    QString m_assetVersion;
    int m_clientGeneration = 0;
    int m_clientVariant = 0;
    quint64 m_chunkAverage = DEFAULT_CHUNK_AVERAGE;
    QString m_relativeExecutablePath;
    QStringList m_executableParameters;
    TChunkInPackageVector m_containedChunks;
    TFileInPackageVector m_containedFiles;
    QByteArray m_rawPackageJsonData;
    QByteArray m_rawAssetJsonData;
    std::size_t m_chunkPositionCount = 0;
    bool m_initializedSuccessfully = false;
    QByteArray m_packageSignature;
    QByteArray m_assetSignature;
};

} // namespace korvane::launcher
