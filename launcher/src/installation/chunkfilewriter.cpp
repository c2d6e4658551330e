#include "installation/chunkfilewriter.h"

#include "configuration/launcherfilesystemhelper.h"
#include "installation/chunktodownload.h"
#include "installation/installationlog.h"
#include "shared/runtimeerror.h"
#include "shared/sha256.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace korvane::launcher {

namespace {

void appendLogLine(QFile& logFile, qint64 position, const char* result)
{
    if (logFile.isOpen()) {
        logFile.write(QByteArray::number(position) + ": " + result + "\n");
    }
}

bool hasHash(const QByteArray& data, const QByteArray& expectedHash)
{
    return shared::TSha256Helper::digestsEqual(shared::TSha256Helper::hash(data), expectedHash);
}

} // namespace

// Where the bytes of the chunk at the front of a file's walk come from.
struct TChunkFileWriter::TChunkSource
{
    enum class EKind
    {
        None,
        ThisChunk,
        InMemory,
        InTemporaryFile
    };
    EKind kind = EKind::None;
    QByteArray data;
    std::shared_ptr<TPendingChunk> pendingChunk;
};

TChunkFileWriter::TChunkFileWriter(std::shared_ptr<TLauncherFilesystemHelper> filesystem,
                                   TPendingChunkCache& pendingChunks, TWriteCallback onChunkWritten)
    : m_pFilesystem(std::move(filesystem)),
      m_pendingChunks(pendingChunks),
      m_onChunkWritten(std::move(onChunkWritten))
{ }

void TChunkFileWriter::save(const TChunkToDownload& chunk, const QByteArray& data) const
{
    qCInfo(lcInstallation) << "saveDownloadedData chunk " << chunk.chunkData().fileUrl();
    bool dataHeld = false;
    for (const std::shared_ptr<TChunkedFileState>& state : chunk.files()) {
        // The file lock: held for the whole handling of this file, released on
        // every exit, including a throw. Nothing else is locked around it.
        QMutexLocker fileLocker(&state->fileLock());
        try {
            saveIntoFile(*state, chunk, data, dataHeld);
        } catch (const shared::TFileAccessError& error) {
            // The player needs the package file, not a held copy's temporary one.
            throw shared::TFileAccessError(QString::fromUtf8(error.what()), state->fullPath(), error.systemReason(),
                                           error.outOfSpace());
        } catch (const std::exception& error) {
            const QString text = QString::fromUtf8(error.what());
            throw shared::TFileAccessError(text, state->fullPath(), text, false);
        }
    }
}

void TChunkFileWriter::saveIntoFile(TChunkedFileState& state, const TChunkToDownload& chunk, const QByteArray& data,
                                    bool& dataHeld) const
{
    const QByteArray& chunkHash = chunk.chunkData().unpackedFileMetadata().fileHash();
    std::list<int>& remaining = state.remainingChunks();

    if (!state.started()) {
        state.setStarted();
        prepareFile(state);
    }

    qint64 checkedPosition = 0;
    while (!remaining.empty()) {
        const int index = remaining.front();
        const TChunkInPackage& target = state.fileData().chunks().at(static_cast<std::size_t>(index));
        TChunkSource source = chooseSource(target.unpackedFileMetadata().fileHash(), chunkHash, data);
        if (source.kind == TChunkSource::EKind::None) {
            qCInfo(lcInstallation) << "saveDownloadedData chunk " << target.fileUrl() << " not found for "
                                   << state.fullPath() << ". => Wait for chunk";
            break;
        }
        openTarget(state, checkedPosition);
        checkWrittenChunks(state, index, checkedPosition);
        writeFromSource(state, index, source);
    }

    if (remaining.empty()) {
        finishFile(state);
        return;
    }
    // The walk stopped at a gap. If this chunk is needed further on in this file,
    // hold it now, while this file's lock is still held: the save that fills the
    // gap needs the same lock, so it cannot miss the held copy.
    if (!dataHeld && neededLater(state, chunkHash)) {
        m_pendingChunks.hold(chunkHash, data, m_options.maxCachedChunks);
        dataHeld = true;
    }
}

TChunkFileWriter::TChunkSource TChunkFileWriter::chooseSource(const QByteArray& targetHash, const QByteArray& chunkHash,
                                                              const QByteArray& data) const
{
    TChunkSource source;
    if (shared::TSha256Helper::digestsEqual(targetHash, chunkHash)) {
        source.kind = TChunkSource::EKind::ThisChunk;
        source.data = data;
        return source;
    }
    const TPendingChunkCache::THeldCopy held = m_pendingChunks.heldCopy(targetHash);
    if (held.loadType == TPendingChunk::ELoadType::InMemory) {
        source.kind = TChunkSource::EKind::InMemory;
        source.data = held.data;
    } else if (held.loadType == TPendingChunk::ELoadType::InTemporaryFile) {
        source.kind = TChunkSource::EKind::InTemporaryFile;
        source.pendingChunk = held.pendingChunk;
    }
    return source;
}

void TChunkFileWriter::writeFromSource(TChunkedFileState& state, int index, TChunkSource& source) const
{
    const TChunkInPackage& target = state.fileData().chunks().at(static_cast<std::size_t>(index));
    const QByteArray& targetHash = target.unpackedFileMetadata().fileHash();
    const qint64 offset = static_cast<qint64>(state.chunkOffset(index));

    const char* via = " to ";
    if (source.kind == TChunkSource::EKind::ThisChunk) {
        if (m_options.verificationMode) {
            appendLogLine(state.logFile(), offset,
                          hasHash(source.data, targetHash) ? "write succeeded" : "write failed");
        }
    } else if (source.kind == TChunkSource::EKind::InMemory) {
        if (m_options.verificationMode) {
            appendLogLine(state.logFile(), offset,
                          hasHash(source.data, targetHash) ? "write cache correct" : "write cache invalid");
        }
        via = " from cache to ";
    } else {
        source.data = loadSpilledCopy(state, offset, target, *source.pendingChunk);
        via = " from temp file to ";
    }
    qCInfo(lcInstallation) << "saveDownloadedData chunk " << target.fileUrl() << via << state.targetFile().fileName()
                           << " offset: " << offset;
    writeChunkAt(state, index, targetHash, source.data);
}

QByteArray TChunkFileWriter::loadSpilledCopy(TChunkedFileState& state, qint64 offset, const TChunkInPackage& target,
                                             TPendingChunk& pendingChunk) const
{
    QFile& chunkFile = pendingChunk.file();
    QByteArray data;
    {
        QMutexLocker chunkFileLocker(&pendingChunk.fileLock());
        data = loadChunkData(chunkFile);
    }
    if (static_cast<quint64>(data.size()) != target.unpackedFileMetadata().fileSize()) {
        shared::throwRuntimeError(chunkFile, QStringLiteral("couldn't read chunk file"));
    }
    if (m_options.verificationMode) {
        if (!hasHash(data, target.unpackedFileMetadata().fileHash())) {
            appendLogLine(state.logFile(), offset, "write tmp file invalid");
            shared::throwRuntimeError(chunkFile, QStringLiteral("invalid hash"));
        }
        appendLogLine(state.logFile(), offset, "write tmp file correct");
    }
    return data;
}

bool TChunkFileWriter::neededLater(const TChunkedFileState& state, const QByteArray& chunkHash) const
{
    const TChunkInPackageVector& chunks = state.fileData().chunks();
    const std::list<int>& remaining = state.remainingChunks();
    return std::any_of(remaining.begin(), remaining.end(), [&](int index) {
        return shared::TSha256Helper::digestsEqual(
            chunks.at(static_cast<std::size_t>(index)).unpackedFileMetadata().fileHash(), chunkHash);
    });
}

void TChunkFileWriter::prepareFile(TChunkedFileState& state) const
{
    const bool wholeFile = state.remainingChunks().size() == state.fileData().chunks().size();
    if (wholeFile) {
        // A link where the file or one of its folders belongs goes (the link
        // itself), so that the real file is written inside the package. Files
        // in the way of its folders were the scan's to remove.
        m_pFilesystem->clearPathForWriting(m_options.packageDirectory, state.fullPath(), false);
        removeOldCopy(state.fullPath());
    } else {
        // The chunks kept by the scan are in the file itself; a link found
        // there now would send the missing ones elsewhere.
        refuseLinksOnTheWay(state.fullPath());
        // So would a hard link: another name of the same bytes (a player's
        // backup, another installation) must keep them.
        m_pFilesystem->breakHardLink(state.fullPath());
    }
    createDirectoryWithRetries(state.fullPath());
}

void TChunkFileWriter::refuseLinksOnTheWay(const QString& fullPath) const
{
    const QString link = m_pFilesystem->findSymbolicLinkOnPath(m_options.packageDirectory, fullPath, true);
    if (!link.isEmpty() ||
        m_pFilesystem
            ->entriesBelow(QDir::cleanPath(m_options.packageDirectory.absolutePath()), QDir::cleanPath(fullPath))
            .isEmpty()) {
        throw std::runtime_error(
            QStringLiteral("Refused to write '%1': it is not a file of the package folder '%2' or lies behind a link")
                .arg(fullPath, m_options.packageDirectory.absolutePath())
                .toStdString());
    }
}

void TChunkFileWriter::removeOldCopy(const QString& fullPath) const
{
    // Refused before the backup strategy can step in: moving aside must not
    // reach outside the package folder either.
    const QString reason = m_pFilesystem->reasonNotToRemoveInside(m_options.packageDirectory, fullPath);
    if (!reason.isEmpty()) {
        throw std::runtime_error(QStringLiteral("Refused to delete: %1").arg(reason).toStdString());
    }
    try {
        m_pFilesystem->removeFileOrDirectory(fullPath);
    } catch (const std::runtime_error&) {
        if (m_options.removalStrategy != EFileRemovalStrategy::DeleteOrMoveToBackup) {
            throw;
        }
        m_pFilesystem->moveFileOrDirectory(fullPath, m_pFilesystem->getFileBackupPath(fullPath));
    }
    // A file written whole is never truncated; should the old copy still be there
    // (a move that failed silently), writing over it could leave stale bytes
    // behind the new end of the file. Fail the save instead.
    if (QFileInfo::exists(fullPath) || QFileInfo(fullPath).isSymLink()) {
        throw std::runtime_error(("Failed to delete file " + fullPath).toStdString());
    }
}

void TChunkFileWriter::createDirectoryWithRetries(const QString& fullPath) const
{
    const QString directoryPath = QFileInfo(fullPath).absolutePath();
    for (int attempt = 1;; ++attempt) {
        try {
            QDir directory(directoryPath);
            if (directory.exists()) {
                return;
            }
            errno = 0;
            const bool made = directory.mkpath(QStringLiteral("."));
            // Kept before the check below, which may leave its own errno.
            const int error = errno;
            if (!made && !QDir(directoryPath).exists()) {
                const QString text =
                    QStringLiteral("Failed to create folder: '%1'.").arg(QDir::toNativeSeparators(directoryPath));
                throw shared::TFileAccessError(text, directoryPath, error != 0 ? qt_error_string(error) : text,
                                               shared::TFileAccessError::isOutOfSpaceError(error));
            }
            return;
        } catch (const std::exception& error) {
            if (attempt >= DIRECTORY_ATTEMPTS) {
                qCCritical(lcInstallation)
                    << "All" << DIRECTORY_ATTEMPTS << "attempts failed. Rethrowing error:" << error.what();
                throw;
            }
            qCWarning(lcInstallation) << "Attempt" << attempt << "failed. Retrying in" << DIRECTORY_RETRY_PAUSE_MS
                                      << "ms. Error:" << error.what();
        } catch (...) {
            if (attempt >= DIRECTORY_ATTEMPTS) {
                qCCritical(lcInstallation) << "All attempts failed with unknown error.";
                throw;
            }
            qCWarning(lcInstallation) << "Attempt" << attempt << "failed with unknown error. Retrying...";
        }
        QThread::msleep(DIRECTORY_RETRY_PAUSE_MS);
    }
}

void TChunkFileWriter::openTarget(TChunkedFileState& state, qint64& checkedPosition) const
{
    QFile& target = state.targetFile();
    const bool openedNow = !target.isOpen();
    if (openedNow && !m_pFilesystem->openForWritingInPlace(target)) {
        shared::throwRuntimeError(target, QStringLiteral("couldn't open target file"));
    }
    if (!m_options.verificationMode) {
        return;
    }
    QFile& logFile = state.logFile();
    if (openedNow && logFile.exists()) {
        logFile.remove();
    }
    if (!logFile.isOpen()) {
        logFile.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    checkedPosition = target.pos();
}

void TChunkFileWriter::checkWrittenChunks(TChunkedFileState& state, int index, qint64 checkedPosition) const
{
    if (!m_options.verificationMode) {
        return;
    }
    // The chunks between the last write and this one were left in place by the
    // scan; read them back and compare before writing behind them.
    QFile& target = state.targetFile();
    const TChunkInPackageVector& chunks = state.fileData().chunks();
    qint64 position = checkedPosition;
    for (int previous = 0; previous < index; ++previous) {
        const TChunkInPackage& chunk = chunks.at(static_cast<std::size_t>(previous));
        const qint64 size = static_cast<qint64>(chunk.unpackedFileMetadata().fileSize());
        if (static_cast<qint64>(state.chunkOffset(previous)) + size <= position) {
            continue;
        }
        target.seek(position);
        const QByteArray oldChunk = target.read(size);
        if (oldChunk.size() < size) {
            shared::throwRuntimeError(target, QStringLiteral("invalid old chunk"));
        }
        if (!hasHash(oldChunk, chunk.unpackedFileMetadata().fileHash())) {
            appendLogLine(state.logFile(), position, "check failed");
            shared::throwRuntimeError(target, QStringLiteral("invalid hash"));
        }
        appendLogLine(state.logFile(), position, "check succeeded");
        position += size;
    }
}

void TChunkFileWriter::writeChunkAt(TChunkedFileState& state, int index, const QByteArray& chunkHash,
                                    const QByteArray& data) const
{
    QFile& target = state.targetFile();
    const TChunkInPackage& chunk = state.fileData().chunks().at(static_cast<std::size_t>(index));
    const quint64 size = chunk.unpackedFileMetadata().fileSize();
    // Bytes beyond the declared size would overwrite the next chunk's place, and
    // too few would leave a hole; the pipeline refuses both before saving.
    if (static_cast<quint64>(data.size()) != size) {
        throw std::runtime_error(QStringLiteral("chunk '%1' has %2 bytes, not the %3 declared")
                                     .arg(chunk.fileUrl().toString())
                                     .arg(data.size())
                                     .arg(size)
                                     .toStdString());
    }
    if (!target.seek(static_cast<qint64>(state.chunkOffset(index))) ||
        target.write(data.constData(), data.size()) != data.size()) {
        shared::throwRuntimeError(target, QStringLiteral("couldn't write chunk file"));
    }
    state.countWrittenBytes(size);
    // Every position of this content counts as one usage of its pending chunk;
    // giving it back here lets a held copy go as soon as its last place is
    // written, instead of staying in memory for the rest of the download.
    m_pendingChunks.releaseUsage(chunkHash);

    if (m_onChunkWritten) {
        m_onChunkWritten(chunk.fileUrl(), size);
    }
    state.remainingChunks().pop_front();
    state.closeLogFile();
}

void TChunkFileWriter::finishFile(TChunkedFileState& state) const
{
    QFile& target = state.targetFile();
    if (target.isOpen()) {
        // Buffered bytes reach the file here; a failure is a failed write.
        if (!target.flush()) {
            shared::throwRuntimeError(target, QStringLiteral("couldn't write chunk file"));
        }
        target.close();
    }
    m_pFilesystem->applyExecutableFlag(state.fullPath(), state.fileData().isExecutable());
}

} // namespace korvane::launcher
