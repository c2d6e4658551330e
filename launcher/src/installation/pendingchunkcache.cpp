#include "installation/pendingchunkcache.h"

#include "shared/runtimeerror.h"

#include <QMutexLocker>

#include <stdexcept>

namespace korvane::launcher {

void TPendingChunkCache::clear()
{
    QMutexLocker locker(&m_lock);
    m_pendingChunks.clear();
    m_cachedChunkCount = 0;
}

void TPendingChunkCache::addUsage(const QByteArray& unpackedHash)
{
    QMutexLocker locker(&m_lock);
    std::shared_ptr<TPendingChunk>& pendingChunk = m_pendingChunks[unpackedHash];
    if (!pendingChunk) {
        pendingChunk = std::make_shared<TPendingChunk>();
    }
    pendingChunk->addUsage();
}

TPendingChunkCache::THeldCopy TPendingChunkCache::heldCopy(const QByteArray& unpackedHash) const
{
    QMutexLocker locker(&m_lock);
    THeldCopy copy;
    const auto found = m_pendingChunks.constFind(unpackedHash);
    if (found == m_pendingChunks.constEnd()) {
        return copy;
    }
    copy.loadType = found.value()->loadType();
    if (copy.loadType == TPendingChunk::ELoadType::InMemory) {
        // A shared snapshot: another writer may drop the held bytes once its own
        // usage is gone, this copy stays valid.
        copy.data = found.value()->data();
    }
    copy.pendingChunk = found.value();
    return copy;
}

void TPendingChunkCache::releaseUsage(const QByteArray& unpackedHash)
{
    std::shared_ptr<TPendingChunk> unused;
    {
        QMutexLocker locker(&m_lock);
        const auto found = m_pendingChunks.find(unpackedHash);
        if (found == m_pendingChunks.end()) {
            return;
        }
        found.value()->removeUsage();
        if (found.value()->used()) {
            return;
        }
        unused = found.value();
        if (unused->loadType() == TPendingChunk::ELoadType::InMemory) {
            unused->setData(QByteArray());
            --m_cachedChunkCount;
        }
        m_pendingChunks.erase(found);
    }
    // Nobody needs the chunk any more, so nobody else touches its file.
    if (unused->loadType() == TPendingChunk::ELoadType::InTemporaryFile) {
        QMutexLocker fileLocker(&unused->fileLock());
        unused->file().remove();
    }
}

void TPendingChunkCache::hold(const QByteArray& unpackedHash, const QByteArray& data, int maxCachedChunks)
{
    std::shared_ptr<TPendingChunk> pendingChunk;
    {
        QMutexLocker locker(&m_lock);
        const auto found = m_pendingChunks.constFind(unpackedHash);
        if (found == m_pendingChunks.constEnd()) {
            throw std::runtime_error("couldn't find pending chunk");
        }
        pendingChunk = found.value();
        if (pendingChunk->loadType() != TPendingChunk::ELoadType::NotLoaded) {
            return;
        }
        // The test comes before the count grows, so one more chunk than the
        // setting fits in memory.
        if (m_cachedChunkCount <= maxCachedChunks) {
            ++m_cachedChunkCount;
            pendingChunk->setData(data);
            pendingChunk->setLoadType(TPendingChunk::ELoadType::InMemory);
            return;
        }
    }
    {
        QMutexLocker fileLocker(&pendingChunk->fileLock());
        saveChunkData(pendingChunk->file(), data);
    }
    QMutexLocker locker(&m_lock);
    if (pendingChunk->loadType() == TPendingChunk::ELoadType::NotLoaded) {
        pendingChunk->setLoadType(TPendingChunk::ELoadType::InTemporaryFile);
    }
}

int TPendingChunkCache::cachedChunkCount() const
{
    QMutexLocker locker(&m_lock);
    return m_cachedChunkCount;
}

int TPendingChunkCache::pendingChunkCount() const
{
    QMutexLocker locker(&m_lock);
    return m_pendingChunks.size();
}

std::shared_ptr<TPendingChunk> TPendingChunkCache::find(const QByteArray& unpackedHash) const
{
    QMutexLocker locker(&m_lock);
    return m_pendingChunks.value(unpackedHash);
}

void saveChunkData(QFileDevice& device, const QByteArray& data)
{
    if (!device.open(QIODevice::WriteOnly)) {
        shared::throwRuntimeError(device, QStringLiteral("couldn't open chunk file"));
    }
    if (device.write(data) != data.size()) {
        device.close();
        shared::throwRuntimeError(device, QStringLiteral("couldn't write chunk file"));
    }
    device.close();
}

QByteArray loadChunkData(QFileDevice& device)
{
    if (!device.open(QIODevice::ReadWrite)) {
        shared::throwRuntimeError(device, QStringLiteral("couldn't open chunk file"));
    }
    QByteArray data = device.readAll();
    device.close();
    return data;
}

} // namespace korvane::launcher
