#pragma once

#include "configuration/chunkedfileinpackage.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QString>

#include <list>
#include <vector>

namespace korvane::launcher {

// The assembly state of one target file of a download, shared by every chunk that
// writes into it. All members but the file data are touched only while the file
// lock is held, so one save at a time walks, opens and writes the file.
class TChunkedFileState
{
public:
    // remainingChunks: the positions to write, ascending; fullPath: where the file goes.
    TChunkedFileState(const TChunkedFileInPackage& fileData, std::list<int> remainingChunks, const QString& fullPath);
    // A state that only describes the file (nothing to write yet).
    explicit TChunkedFileState(const TChunkedFileInPackage& fileData) : TChunkedFileState(fileData, {}, QString()) { }
    virtual ~TChunkedFileState() = default;
    TChunkedFileState(const TChunkedFileState&) = delete;
    TChunkedFileState& operator=(const TChunkedFileState&) = delete;

    const TChunkedFileInPackage& fileData() const { return m_fileData; }
    QMutex& fileLock() { return m_fileLock; }
    // Indices into fileData().chunks() still to be written, ascending.
    std::list<int>& remainingChunks() { return m_remainingChunks; }
    const std::list<int>& remainingChunks() const { return m_remainingChunks; }
    bool started() const { return m_started; }
    void setStarted() { m_started = true; }
    QFile& targetFile() { return m_targetFile; }
    // Beside the target in the chunk verification mode: one line per check and write.
    QFile& logFile() { return m_logFile; }
    const QString& fullPath() const { return m_fullPath; }

    // Byte offset of the chunk at position index: the unpacked sizes of the
    // chunks before it.
    quint64 chunkOffset(int index) const { return m_chunkOffsets.at(static_cast<std::size_t>(index)); }
    // Byte offset of the first chunk with this unpacked digest; the largest
    // quint64 when the file has none.
    quint64 firstOffsetOf(const QByteArray& unpackedHash) const;

    // The bytes of the file known to hold their target content: those of the
    // chunks the scan kept or moved into place (all not to be written), plus
    // every chunk written since.
    quint64 accountedBytes() const { return m_accountedBytes; }
    void countWrittenBytes(quint64 bytes);
    // Every position written and every byte of the declared size accounted for:
    // only then does the file hold what the manifest describes.
    bool complete() const;

private:
    TChunkedFileInPackage m_fileData;
    QMutex m_fileLock;
    std::list<int> m_remainingChunks;
    bool m_started = false;
    QFile m_targetFile;
    QFile m_logFile;
    QString m_fullPath;
    std::vector<quint64> m_chunkOffsets;
    // firstOffsetOf() of every digest, for files of many chunks (a walk is as
    // quick for a few).
    QHash<QByteArray, quint64> m_firstOffsetByHash;
    quint64 m_accountedBytes = 0;
};

} // namespace korvane::launcher
