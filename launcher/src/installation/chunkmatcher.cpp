#include "installation/chunkmatcher.h"

#include "shared/sha256.h"

#include <QDebug>
#include <QThread>

namespace korvane::launcher {

TChunkMatcher::TChunkMatcher(const TChunkedFileInPackage& targetFile, QString fullPath)
    : m_targetFile(targetFile)
    , m_fullPath(std::move(fullPath))
    , m_chunks(targetFile.chunks().size())
{
}

void TChunkMatcher::addPiece(const QByteArray& hash, quint64 size)
{
    const TChunkInPackageVector& targetChunks = m_targetFile.chunks();
    quint64 target = 0;
    for (size_t index = 0; index < targetChunks.size(); ++index) {
        const TChunkInPackage& chunk = targetChunks[index];
        TChunkReuseInfo& info = m_chunks[index];
        const quint64 chunkSize = chunk.unpackedFileMetadata().fileSize();
        const quint64 chunkTarget = target;
        target += chunkSize;

        if (info.state == TChunkReuseInfo::InPlace) {
            continue;
        }
        // A misplaced chunk keeps the first copy found; only a copy at its own
        // target offset is better.
        if (info.state == TChunkReuseInfo::Misplaced && chunkTarget != m_sourceOffset) {
            continue;
        }
        if (!shared::TSha256Helper::digestsEqual(chunk.unpackedFileMetadata().fileHash(), hash)) {
            continue;
        }
        if (chunkTarget == m_sourceOffset) {
            info.state = TChunkReuseInfo::InPlace;
            qInfo() << "reuseable chunk on correct position found " << chunk.fileUrl().toString() << " file: "
                    << m_fullPath << " offset: " << chunkTarget << " Thread: " << QThread::currentThreadId();
        } else {
            info.state = TChunkReuseInfo::Misplaced;
            info.sourceOffset = m_sourceOffset;
            info.targetOffset = chunkTarget;
            info.size = chunkSize;
            qInfo() << "reuseable chunk on wrong position found " << chunk.fileUrl().toString() << " file: "
                    << m_fullPath << " source offset: " << m_sourceOffset << " target offset: " << chunkTarget
                    << " Thread: " << QThread::currentThreadId();
        }
        m_foundReusableChunk = true;
    }
    m_sourceOffset += size;
}

} // namespace korvane::launcher
