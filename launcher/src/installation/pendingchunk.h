#pragma once

#include <QByteArray>
#include <QMutex>
#include <QTemporaryFile>

#include <memory>

namespace korvane::launcher {

// A downloaded chunk kept for the places in files that cannot be written yet
// (files are written strictly in chunk order). One exists per distinct content
// hash among the chunks of a download. Its usage count, data and load type are
// guarded by the downloader's pending-chunk lock (see TPendingChunkCache); its
// temporary file has a lock of its own, so that the slow disk I/O of a spilled
// chunk never runs under the pending-chunk lock.
class TPendingChunk
{
public:
    enum class ELoadType : int
    {
        NotLoaded = 0,
        InMemory = 1,
        InTemporaryFile = 2,
    };

    TPendingChunk() = default;
    TPendingChunk(const TPendingChunk&) = delete;
    TPendingChunk& operator=(const TPendingChunk&) = delete;

    void addUsage() { ++m_usageCount; }
    void removeUsage() { --m_usageCount; }
    bool used() const { return m_usageCount > 0; }
    int usageCount() const { return m_usageCount; }

    const QByteArray& data() const { return m_data; }
    void setData(const QByteArray& data) { m_data = data; }

    // Made on first use (under the file lock): most chunks of a download are
    // never held, and a package of many small files has as many chunks.
    QTemporaryFile& file()
    {
        if (!m_pFile) {
            m_pFile = std::make_unique<QTemporaryFile>();
        }
        return *m_pFile;
    }
    // Serialises opening, reading, writing and removing the temporary file.
    QMutex& fileLock() { return m_fileLock; }

    ELoadType loadType() const { return m_loadType; }
    void setLoadType(ELoadType loadType) { m_loadType = loadType; }

private:
    int m_usageCount = 0;
    QByteArray m_data;
    std::unique_ptr<QTemporaryFile> m_pFile;
    ELoadType m_loadType = ELoadType::NotLoaded;
    QMutex m_fileLock;
};

} // namespace korvane::launcher
