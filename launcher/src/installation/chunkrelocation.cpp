#include "installation/chunkrelocation.h"

#include "shared/filesystemhelper.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace korvane::launcher {

namespace {

// Copies go through a buffer of this size, so a chunk size taken from a manifest
// never decides how much memory is allocated at once.
constexpr qint64 COPY_BLOCK_SIZE = 4 * 1024 * 1024;

bool rangesOverlap(quint64 firstOffset, quint64 firstSize, quint64 secondOffset, quint64 secondSize)
{
    if (firstSize == 0 || secondSize == 0) {
        return false;
    }
    // Written with differences so that huge offsets cannot overflow.
    return firstOffset >= secondOffset ? firstOffset - secondOffset < secondSize
                                       : secondOffset - firstOffset < firstSize;
}

bool fitsInFileOffset(quint64 offset, quint64 size)
{
    const quint64 limit = static_cast<quint64>(std::numeric_limits<qint64>::max());
    return offset <= limit && size <= limit - offset;
}

} // namespace

TChunkRelocation::TChunkRelocation(const shared::TFileSystemHelper& filesystem, QString fullPath,
                                   std::vector<TChunkReuseInfo>& chunks, quint64 targetFileSize)
    : m_filesystem(filesystem),
      m_fullPath(std::move(fullPath)),
      m_chunks(chunks),
      m_targetFileSize(targetFileSize),
      m_existingFile(m_fullPath)
{ }

bool TChunkRelocation::run()
{
    // The copies still in the existing file, by where they lie, so that the
    // ones a move would overwrite are found without looking at every chunk.
    std::vector<std::pair<quint64, size_t>> sources;
    quint64 longest = 0;
    for (size_t index = 0; index < m_chunks.size(); ++index) {
        if (m_chunks[index].state == TChunkReuseInfo::Misplaced) {
            sources.emplace_back(m_chunks[index].sourceOffset, index);
            longest = std::max(longest, m_chunks[index].size);
        }
    }
    std::sort(sources.begin(), sources.end());

    for (size_t index = 0; index < m_chunks.size(); ++index) {
        TChunkReuseInfo& chunk = m_chunks[index];
        if (chunk.state != TChunkReuseInfo::Misplaced) {
            continue;
        }
        if (!openExistingFile()) {
            return false;
        }
        // A copy that overlaps the target range starts less than the longest
        // copy before it, and before its end.
        const quint64 from = chunk.targetOffset > longest ? chunk.targetOffset - longest : 0;
        for (auto source = std::lower_bound(sources.begin(), sources.end(), std::make_pair(from, size_t(0)));
             source != sources.end(); ++source) {
            if (source->first >= chunk.targetOffset && source->first - chunk.targetOffset >= chunk.size) {
                break;
            }
            if (source->second <= index) {
                continue;
            }
            TChunkReuseInfo& laterChunk = m_chunks[source->second];
            if (laterChunk.state == TChunkReuseInfo::Misplaced && !laterChunk.inTemporaryFile &&
                rangesOverlap(laterChunk.sourceOffset, laterChunk.size, chunk.targetOffset, chunk.size) &&
                !saveToTemporaryFile(laterChunk)) {
                return false;
            }
        }
        if (!moveToTarget(chunk)) {
            return false;
        }
    }
    if (!truncateToTargetSize()) {
        return false;
    }
    if (m_existingFile.isOpen()) {
        m_existingFile.close();
        if (m_existingFile.error() != QFileDevice::NoError) {
            return fail(m_existingFile, QStringLiteral("closing failed"));
        }
    }
    if (m_temporaryFile.isOpen()) {
        m_temporaryFile.close();
    }
    return true;
}

bool TChunkRelocation::openExistingFile()
{
    if (m_existingFile.isOpen()) {
        return true;
    }
    try {
        m_filesystem.breakHardLink(m_fullPath);
    } catch (const std::exception& error) {
        m_errorString = QString::fromUtf8(error.what());
        return false;
    }
    // Unbuffered, so that a failing write shows in its own result and not later.
    if (!m_existingFile.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        return fail(m_existingFile, QStringLiteral("opening for reading and writing failed"));
    }
    return true;
}

bool TChunkRelocation::openTemporaryFile()
{
    if (m_temporaryFile.isOpen()) {
        return true;
    }
    if (!m_temporaryFile.open()) {
        return fail(m_temporaryFile, QStringLiteral("opening the temporary file failed"));
    }
    return true;
}

bool TChunkRelocation::saveToTemporaryFile(TChunkReuseInfo& chunk)
{
    if (!openTemporaryFile() ||
        !copyRange(m_existingFile, chunk.sourceOffset, m_temporaryFile, m_temporaryWriteOffset, chunk.size)) {
        return false;
    }
    chunk.sourceOffset = m_temporaryWriteOffset;
    chunk.inTemporaryFile = true;
    m_temporaryWriteOffset += chunk.size;
    return true;
}

bool TChunkRelocation::moveToTarget(TChunkReuseInfo& chunk)
{
    QFile& source = chunk.inTemporaryFile ? static_cast<QFile&>(m_temporaryFile) : m_existingFile;
    if (!copyRange(source, chunk.sourceOffset, m_existingFile, chunk.targetOffset, chunk.size)) {
        return false;
    }
    chunk.state = TChunkReuseInfo::InPlace;
    return true;
}

bool TChunkRelocation::truncateToTargetSize()
{
    const qint64 currentSize = m_existingFile.size();
    if (currentSize < 0 || static_cast<quint64>(currentSize) <= m_targetFileSize) {
        return true;
    }
    if (!openExistingFile()) {
        return false;
    }
    if (!m_existingFile.resize(static_cast<qint64>(m_targetFileSize))) {
        return fail(m_existingFile, QStringLiteral("truncating to %1 bytes failed").arg(m_targetFileSize));
    }
    return true;
}

bool TChunkRelocation::copyRange(QFile& from, quint64 fromOffset, QFile& to, quint64 toOffset, quint64 size)
{
    if (!fitsInFileOffset(fromOffset, size) || !fitsInFileOffset(toOffset, size)) {
        return fail(to, QStringLiteral("chunk range beyond the largest file offset"));
    }
    // A chunk moved by less than its own size overlaps itself: towards the end
    // of the file it must be copied back to front, like memmove.
    const bool backwards = &from == &to && toOffset > fromOffset;
    quint64 done = 0;
    while (done < size) {
        const qint64 length = static_cast<qint64>(std::min<quint64>(size - done, COPY_BLOCK_SIZE));
        const quint64 blockStart = backwards ? size - done - static_cast<quint64>(length) : done;
        if (!copyBlock(from, fromOffset + blockStart, to, toOffset + blockStart, length)) {
            return false;
        }
        done += static_cast<quint64>(length);
    }
    return true;
}

bool TChunkRelocation::copyBlock(QFile& from, quint64 fromOffset, QFile& to, quint64 toOffset, qint64 length)
{
    m_buffer.resize(static_cast<size_t>(std::max<qint64>(length, 1)));
    if (!from.seek(static_cast<qint64>(fromOffset))) {
        return fail(from, QStringLiteral("seeking to offset %1 failed").arg(fromOffset));
    }
    if (from.read(m_buffer.data(), length) != length) {
        return fail(from, QStringLiteral("reading %1 bytes at offset %2 failed").arg(length).arg(fromOffset));
    }
    if (!to.seek(static_cast<qint64>(toOffset))) {
        return fail(to, QStringLiteral("seeking to offset %1 failed").arg(toOffset));
    }
    // The temporary file is buffered: flushing here makes a failed write show now.
    if (to.write(m_buffer.data(), length) != length || !to.flush()) {
        return fail(to, QStringLiteral("writing %1 bytes at offset %2 failed").arg(length).arg(toOffset));
    }
    return true;
}

bool TChunkRelocation::fail(const QFileDevice& device, const QString& what)
{
    // A short write (a full disk) leaves no error on the device.
    m_errorString = device.error() == QFileDevice::NoError
        ? QStringLiteral("%1 on '%2'").arg(what, device.fileName())
        : QStringLiteral("%1 on '%2': %3").arg(what, device.fileName(), device.errorString());
    return false;
}

} // namespace korvane::launcher
