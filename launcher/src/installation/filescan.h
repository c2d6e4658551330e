#pragma once

#include "configuration/chunkedfileinpackage.h"
#include "configuration/fileinpackage.h"
#include "configuration/launcherfilesystemhelper.h"
#include "installation/filetodownload.h"
#include "installation/packageplan.h"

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
// file and what to download (plan, which only reads), and later carries that
// out (apply).
class TFileScan
{
public:
    TFileScan(TScanContext& context, const TFileInPackage& file);

    // Reads the existing file and matches it against the target; changes nothing.
    TFilePlan plan();
    // The file with the chunks left to download (none when it is complete),
    // after moving chunks inside it or removing it as the plan says. Throws
    // std::runtime_error when a file that cannot be reused cannot be removed.
    static TFileToDownload apply(const TScanContext& context, TFilePlan& plan);

private:
    TFilePlan planWholeFile(TFilePlan plan);
    TFilePlan planChunkedFile(TFilePlan plan);
    void logReusableChunks(const TChunkMatcher& matcher) const;
    bool feedPiecesFromInstalledManifest(TChunkMatcher& matcher);
    void feedPiecesFromDisk(TChunkMatcher& matcher);
    void logReadFromDisk() const;
    // Whether the existing file is the package's own: nothing on its way from the
    // package folder is a link or a file where a folder belongs.
    bool reachedWithoutLinks() const;
    static TFileToDownload removeAndScheduleWhole(const TScanContext& context, const TFilePlan& plan,
                                                  const QString& fullPath);

    TScanContext& m_context;
    const TFileInPackage& m_file;
    QString m_fullPath;
    TChunkedFileInPackage m_chunkedFile;
    // A regular file of the package's own lies where the target belongs.
    bool m_ownFileFound = false;
};

} // namespace korvane::launcher
