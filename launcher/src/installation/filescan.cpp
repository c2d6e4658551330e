#include "installation/filescan.h"

#include "installation/chunker.h"
#include "installation/chunkmatcher.h"
#include "installation/chunkrelocation.h"
#include "shared/sha256.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

#include <stdexcept>

namespace korvane::launcher {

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

TFileToDownload TFileScan::run()
{
    TFileToDownload result = m_file.chunks().size() <= 1 ? scanWholeFile() : scanChunkedFile();
    if (result.chunksToDownload().empty()) {
        // Kept as it is: no writer finishes it, so its executable flag is set here,
        // also where only the flag changed between versions.
        m_context.filesystem->applyExecutableFlag(m_fullPath, m_file.isExecutable());
    }
    return result;
}

TFileToDownload TFileScan::scanWholeFile()
{
    const QFileInfo info(m_fullPath);
    // Only a file that is there can be kept: a missing one of size 0 would
    // otherwise match an entry without a hash (two empty hashes are equal).
    const bool present = info.isFile() && !info.isSymLink();
    const quint64 size = present ? static_cast<quint64>(std::max<qint64>(info.size(), 0)) : 0;
    // Hashing a file whose size already differs cannot change the outcome.
    const bool sameSize = present && size == m_file.unpackedFileMetadata().fileSize();
    if (sameSize) {
        logReadFromDisk();
    }
    const QByteArray hash = sameSize ? shared::TSha256Helper::hashFile(m_fullPath) : QByteArray();
    m_context.addProcessedBytes(size);

    if (present && m_file.unpackedFileMetadata() == TFileMetadata(size, hash)) {
        qInfo() << "reuseable file found " << m_file.relativeLocalPath() << " Thread: " << QThread::currentThreadId();
        return TFileToDownload(m_chunkedFile);
    }
    return removeAndScheduleWhole();
}

TFileToDownload TFileScan::scanChunkedFile()
{
    TChunkMatcher matcher(m_chunkedFile);
    if (!feedPiecesFromInstalledManifest(matcher)) {
        feedPiecesFromDisk(matcher);
    }
    if (!matcher.foundReusableChunk()) {
        return removeAndScheduleWhole();
    }
    logReusableChunks(matcher);

    TChunkRelocation relocation(*m_context.filesystem, m_fullPath, matcher.chunks(),
                                m_file.unpackedFileMetadata().fileSize());
    if (!relocation.run()) {
        // Part of the file may already have moved: whatever it holds now is not
        // what the reuse records describe, so it is replaced as a whole.
        qWarning() << "relocation of chunks failed, downloading the whole file: " << relocation.errorString()
                   << " Thread: " << QThread::currentThreadId();
        return removeAndScheduleWhole();
    }
    return chunksToFetch(m_file, m_chunkedFile, matcher);
}

void TFileScan::logReusableChunks(const TChunkMatcher& matcher) const
{
    const TChunkInPackageVector& chunks = m_chunkedFile.chunks();
    quint64 offset = 0;
    for (size_t index = 0; index < chunks.size(); ++index) {
        const TChunkReuseInfo& info = matcher.chunks()[index];
        const QString url = chunks[index].fileUrl().toString();
        if (info.state == TChunkReuseInfo::InPlace) {
            qInfo() << "reuseable chunk on correct position found " << url << " file: " << m_fullPath
                    << " offset: " << offset << " Thread: " << QThread::currentThreadId();
        } else if (info.state == TChunkReuseInfo::Misplaced) {
            qInfo() << "reuseable chunk on wrong position found " << url << " file: " << m_fullPath
                    << " source offset: " << info.sourceOffset << " target offset: " << info.targetOffset
                    << " Thread: " << QThread::currentThreadId();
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
        qInfo() << "file changed since it was installed, reading it: " << m_fullPath
                << " Thread: " << QThread::currentThreadId();
        return false;
    }
    if (!matcher.addListedPieces(positions, m_context.installedChunks,
                                 [this](quint64 size) { m_context.addProcessedBytes(size); })) {
        return false;
    }
    qInfo() << "chunks taken from the installed manifest " << m_file.relativeLocalPath()
            << " Thread: " << QThread::currentThreadId();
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
    qInfo() << "hashing file on disk " << m_file.relativeLocalPath() << " Thread: " << QThread::currentThreadId();
}

TFileToDownload TFileScan::removeAndScheduleWhole()
{
    // A folder where the file now belongs goes with everything in it; nothing
    // of the target lies below it (the manifest was checked for that).
    m_context.filesystem->removeFileOrDirectoryInside(m_context.installationDirectory, m_fullPath);
    if (QFileInfo::exists(m_fullPath) || QFileInfo(m_fullPath).isSymLink()) {
        // Left in place, the old bytes would be mixed with the downloaded ones.
        throw std::runtime_error(QStringLiteral("Failed to delete file %1").arg(m_fullPath).toStdString());
    }
    TFileToDownload result = wholeFileToFetch(m_file, m_chunkedFile);
    if (result.fileData().chunks().empty()) {
        // Nothing to fetch: only an empty file gets here (the manifest check
        // refuses others), and it is written now.
        m_context.filesystem->writeBinaryFileWithPath(m_fullPath, QByteArray());
    }
    return result;
}

} // namespace korvane::launcher
