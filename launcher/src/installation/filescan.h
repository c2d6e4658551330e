#pragma once

#include "configuration/chunkedfileinpackage.h"
#include "configuration/fileinpackage.h"
#include "configuration/launcherfilesystemhelper.h"
#include "installation/filetodownload.h"

#include <QDir>
#include <QMutex>

#include <functional>
#include <limits>
#include <memory>

namespace korvane::launcher {

class TChunkMatcher;

// What the workers of one scan share. The mutex guards the byte counter and the
// progress emission.
struct TScanContext
{
    QDir installationDirectory;
    std::shared_ptr<TLauncherFilesystemHelper> filesystem;
    const TChunkInPackageVector* targetChunks = nullptr;
    // Empty unless the scan may trust the installed manifest (fast mode).
    TFileInPackageVector installedFiles;
    TChunkInPackageVector installedChunks;
    // The installed manifest vouches only for files last changed (mtime and
    // ctime) strictly before this time, in nanoseconds since the epoch.
    qint64 installedFilesTrustedBeforeNs = std::numeric_limits<qint64>::max();
    unsigned long chunkAverage = 0;
    std::function<void(quint64 processed, quint64 total)> emitProgress;

    QMutex mutex;
    quint64 processedBytes = 0;
    quint64 totalBytes = 0;

    void addProcessedBytes(quint64 bytes);
};

// Decides for one target file what to keep, what to move inside the existing
// file and what to download.
class TFileScan
{
public:
    TFileScan(TScanContext& context, const TFileInPackage& file);

    // The file with the chunks left to download (none when it is complete).
    // Throws std::runtime_error when a file that cannot be reused cannot be removed.
    TFileToDownload run();

private:
    TFileToDownload scanWholeFile();
    TFileToDownload scanChunkedFile();
    void logReusableChunks(const TChunkMatcher& matcher) const;
    bool feedPiecesFromInstalledManifest(TChunkMatcher& matcher);
    void feedPiecesFromDisk(TChunkMatcher& matcher);
    void logReadFromDisk() const;
    TFileToDownload removeAndScheduleWhole();

    TScanContext& m_context;
    const TFileInPackage& m_file;
    QString m_fullPath;
    TChunkedFileInPackage m_chunkedFile;
};

} // namespace korvane::launcher
