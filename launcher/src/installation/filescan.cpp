#include "installation/filescan.h"

#include "installation/chunker.h"
#include "installation/chunkmatcher.h"
#include "installation/chunkrelocation.h"
#include "installation/installationlog.h"
#include "shared/sha256.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <stdexcept>

#include <sys/stat.h>

namespace korvane::launcher {

namespace {

quint64 linkCount(const QString& path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? quint64(status.st_nlink) : 0;
}

} // namespace

void TScanContext::addProcessedBytes(quint64 bytes)
{
    QMutexLocker locker(&mutex);
    processedBytes += bytes;
    if (emitProgress) {
        emitProgress(processedBytes, totalBytes);
    }
}

TFileScan::TFileScan(TScanContext& context, const TFileInPackage& file)
    : m_context(context),
      m_file(file),
      m_fullPath(context.filesystem->getFullPath(context.installationDirectory, file.relativeLocalPath())),
      m_chunkedFile(file, *context.targetChunks)
{ }

TFilePlan TFileScan::plan()
{
    TFilePlan plan;
    plan.file = m_file;
    plan.chunkedFile = m_chunkedFile;
    const shared::TFileSystemHelper::TEntryStatus status = shared::TFileSystemHelper::entryStatus(m_fullPath);
    m_ownFileFound = status.regularFile && reachedWithoutLinks();
    if (m_ownFileFound) {
        plan.existingBytes = status.size;
        plan.sharedWithOtherNames = linkCount(m_fullPath) > 1;
    }
    return m_file.chunks().size() <= 1 ? planWholeFile(std::move(plan)) : planChunkedFile(std::move(plan));
}

TFileToDownload TFileScan::apply(const TScanContext& context, TFilePlan& plan)
{
    const QString fullPath =
        context.filesystem->getFullPath(context.installationDirectory, plan.file.relativeLocalPath());
    TFileToDownload result;
    switch (plan.action) {
    case TFilePlan::Keep:
        result = TFileToDownload(plan.chunkedFile);
        break;
    case TFilePlan::Replace:
        result = removeAndScheduleWhole(context, plan, fullPath);
        break;
    case TFilePlan::CompleteInPlace: {
        TChunkRelocation relocation(*context.filesystem, fullPath, plan.chunks,
                                    plan.file.unpackedFileMetadata().fileSize());
        if (!relocation.run()) {
            // Part of the file may already have moved: whatever it holds now is not
            // what the reuse records describe, so it is replaced as a whole.
            qCWarning(lcInstallation) << "relocation of chunks failed, downloading the whole file: "
                                      << relocation.errorString();
            result = removeAndScheduleWhole(context, plan, fullPath);
            break;
        }
        result = TFileToDownload(plan.chunkedFile);
        for (std::size_t index = 0; index < plan.chunks.size(); ++index) {
            if (plan.chunks[index].state == TChunkReuseInfo::Missing) {
                result.addChunk(static_cast<int>(index));
            }
        }
        break;
    }
    }
    if (result.chunksToDownload().empty()) {
        // Kept as it is: no writer finishes it, so its executable flag is set here,
        // also where only the flag changed between versions.
        context.filesystem->applyExecutableFlag(fullPath, plan.file.isExecutable());
    }
    return result;
}

bool TFileScan::reachedWithoutLinks() const
{
    const QStringList entries = TLauncherFilesystemHelper::entriesBelow(
        QDir::cleanPath(m_context.installationDirectory.absolutePath()), QDir::cleanPath(m_fullPath));
    for (qsizetype index = 0; index < entries.size(); ++index) {
        const shared::TFileSystemHelper::TEntryStatus entry = shared::TFileSystemHelper::entryStatus(entries[index]);
        if (entry.symbolicLink || (index + 1 < entries.size() && entry.exists && !entry.directory)) {
            return false;
        }
    }
    return !entries.isEmpty();
}

TFilePlan TFileScan::planWholeFile(TFilePlan plan)
{
    // Only a file that is there can be kept: a missing one of size 0 would
    // otherwise match an entry without a hash (two empty hashes are equal).
    const bool own = m_ownFileFound;
    const quint64 size = own ? plan.existingBytes : 0;
    // Hashing a file whose size already differs cannot change the outcome.
    const bool sameSize = own && size == m_file.unpackedFileMetadata().fileSize();
    if (sameSize) {
        logReadFromDisk();
    }
    const QByteArray hash = sameSize ? shared::TSha256Helper::hashFile(m_fullPath) : QByteArray();
    m_context.addProcessedBytes(size);

    if (own && m_file.unpackedFileMetadata() == TFileMetadata(size, hash)) {
        qCInfo(lcInstallation) << "reuseable file found " << m_file.relativeLocalPath();
        plan.action = TFilePlan::Keep;
    } else {
        plan.action = TFilePlan::Replace;
    }
    return plan;
}

TFilePlan TFileScan::planChunkedFile(TFilePlan plan)
{
    TChunkMatcher matcher(m_chunkedFile);
    if (m_ownFileFound && !feedPiecesFromInstalledManifest(matcher)) {
        feedPiecesFromDisk(matcher);
    }
    if (!matcher.foundReusableChunk()) {
        plan.action = TFilePlan::Replace;
        return plan;
    }
    logReusableChunks(matcher);
    plan.chunks = matcher.chunks();
    const bool complete = std::all_of(plan.chunks.begin(), plan.chunks.end(), [](const TChunkReuseInfo& chunk) {
        return chunk.state == TChunkReuseInfo::InPlace;
    });
    // A file that holds every chunk in place may still be longer than its
    // target: the relocation cuts it.
    plan.action = complete && plan.existingBytes == m_file.unpackedFileMetadata().fileSize()
        ? TFilePlan::Keep
        : TFilePlan::CompleteInPlace;
    return plan;
}

void TFileScan::logReusableChunks(const TChunkMatcher& matcher) const
{
    const TChunkInPackageVector& chunks = m_chunkedFile.chunks();
    quint64 offset = 0;
    for (size_t index = 0; index < chunks.size(); ++index) {
        const TChunkReuseInfo& info = matcher.chunks()[index];
        const QString url = chunks[index].fileUrl().toString();
        if (info.state == TChunkReuseInfo::InPlace) {
            qCInfo(lcInstallation) << "reuseable chunk on correct position found " << url << " file: " << m_fullPath
                                   << " offset: " << offset;
        } else if (info.state == TChunkReuseInfo::Misplaced) {
            qCInfo(lcInstallation) << "reuseable chunk on wrong position found " << url << " file: " << m_fullPath
                                   << " source offset: " << info.sourceOffset
                                   << " target offset: " << info.targetOffset;
        }
        offset += chunks[index].unpackedFileMetadata().fileSize();
    }
}

bool TFileScan::feedPiecesFromInstalledManifest(TChunkMatcher& matcher)
{
    const TFileInPackageVector& installedFiles = m_context.installedFiles;
    const auto installed = installedFiles.findByFilenameWhenSortedByFilename(m_file.relativeLocalPath());
    if (installed == installedFiles.end()) {
        return false;
    }
    const std::vector<int> positions = installed->chunks();
    if (positions.size() < 2) {
        return false;
    }
    // The manifest only stands for the file while the file is there with the
    // size it names and has not been touched since the manifest was recorded as
    // installed; anything else is read from disk. Files the run wrote were
    // written before that, so they stay trusted; a time equal to it may be a
    // later change on a coarse clock, so it is read.
    const shared::TFileSystemHelper::TEntryStatus status = shared::TFileSystemHelper::entryStatus(m_fullPath);
    if (!status.regularFile || status.size != installed->unpackedFileMetadata().fileSize()) {
        return false;
    }
    const qint64 trustedBefore = m_context.installedFilesTrustedBeforeNs;
    if (status.modifiedNs >= trustedBefore || status.changedNs >= trustedBefore) {
        qCInfo(lcInstallation) << "file changed since it was installed, reading it: " << m_fullPath;
        return false;
    }
    if (!matcher.addListedPieces(positions, m_context.installedChunks,
                                 [this](quint64 size) { m_context.addProcessedBytes(size); })) {
        return false;
    }
    qCInfo(lcInstallation) << "chunks taken from the installed manifest " << m_file.relativeLocalPath();
    return true;
}

void TFileScan::feedPiecesFromDisk(TChunkMatcher& matcher)
{
    if (!QFileInfo(m_fullPath).isFile()) {
        return; // a folder where the file belongs holds nothing to reuse
    }
    logReadFromDisk();
    splitIntoChunks(m_context.chunkAverage, m_fullPath.toUtf8().toStdString(),
                    [this, &matcher](unsigned char* data, unsigned long length) {
                        const QByteArray hash = shared::TSha256Helper::hash(reinterpret_cast<const char*>(data),
                                                                            static_cast<qint64>(length));
                        m_context.addProcessedBytes(length);
                        matcher.addPiece(hash, length);
                    });
}

void TFileScan::logReadFromDisk() const
{
    // What a scan costs is the files it reads: this line counts them.
    qCInfo(lcInstallation) << "hashing file on disk " << m_file.relativeLocalPath();
}

TFileToDownload TFileScan::removeAndScheduleWhole(const TScanContext& context, const TFilePlan& plan,
                                                  const QString& fullPath)
{
    // A folder where the file now belongs goes with everything in it; nothing
    // of the target lies below it (the manifest was checked for that).
    context.filesystem->removeFileOrDirectoryInside(context.installationDirectory, fullPath);
    if (QFileInfo::exists(fullPath) || QFileInfo(fullPath).isSymLink()) {
        // Left in place, the old bytes would be mixed with the downloaded ones.
        throw std::runtime_error(QStringLiteral("Failed to delete file %1").arg(fullPath).toStdString());
    }
    TFileToDownload result = wholeFileToFetch(plan.file, plan.chunkedFile);
    if (result.fileData().chunks().empty()) {
        // Nothing to fetch: only an empty file gets here (the manifest check
        // refuses others), and it is written now.
        context.filesystem->writeBinaryFileWithPath(fullPath, QByteArray());
    }
    return result;
}

} // namespace korvane::launcher
