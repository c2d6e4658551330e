#include "installation/pendingchunkcache.h"

#include "installation/installationlog.h"
#include "shared/runtimeerror.h"

#include <QDebug>
#include <QDir>
#include <QMutexLocker>

#include <stdexcept>

namespace korvane::launcher {

const QString TPendingChunkCache::SPILL_FILE_PREFIX = QStringLiteral("chunk-");

TPendingChunkCache::~TPendingChunkCache()
{
    // The pending chunks go first: each removes its own temporary file.
    m_pendingChunks.clear();
    removeSpillDirectory();
}

void TPendingChunkCache::clear()
{
    QMutexLocker locker(&m_lock);
    m_pendingChunks.clear();
    m_cachedChunkCount = 0;
    m_cachedBytes = 0;
    removeSpillDirectory();
}

void TPendingChunkCache::setSpillDirectory(const QString& path)
{
    QMutexLocker locker(&m_lock);
    m_spillDirectory = path;
}

void TPendingChunkCache::setMemoryBudget(quint64 maxCachedBytes)
{
    QMutexLocker locker(&m_lock);
    m_maxCachedBytes = maxCachedBytes;
}

// Only the files this cache names are removed, and the folder only when
// nothing else is left in it: a folder of that name that holds anything else
// is not ours to delete.
void TPendingChunkCache::removeSpillDirectory() const
{
    if (m_spillDirectory.isEmpty()) {
        return;
    }
    QDir directory(m_spillDirectory);
    if (!directory.exists()) {
        return;
    }
    const QStringList leftovers =
        directory.entryList({SPILL_FILE_PREFIX + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : leftovers) {
        directory.remove(name);
    }
    QDir().rmdir(m_spillDirectory);
}

// Called under the chunk's own file lock, before its first write.
void TPendingChunkCache::prepareTemporaryFile(TPendingChunk& pendingChunk) const
{
    QString spillDirectory;
    {
        QMutexLocker locker(&m_lock);
        spillDirectory = m_spillDirectory;
    }
    if (pendingChunk.file().isOpen() || !pendingChunk.file().fileName().isEmpty() || spillDirectory.isEmpty()) {
        return;
    }
    // The system's temporary folder may be memory itself (tmpfs), and is where
    // a killed run's files would stay for good; beside the package they are on
    // its disk and the next run clears them away.
    if (QDir().mkpath(spillDirectory)) {
        pendingChunk.file().setFileTemplate(spillDirectory + QLatin1Char('/') + SPILL_FILE_PREFIX +
                                            QStringLiteral("XXXXXX"));
    }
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
            m_cachedBytes -= quint64(unused->data().size());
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
        // setting fits in memory; the bytes never go beyond the budget.
        const quint64 size = quint64(data.size());
        if (m_cachedChunkCount <= maxCachedChunks && m_cachedBytes + size <= m_maxCachedBytes) {
            ++m_cachedChunkCount;
            m_cachedBytes += size;
            pendingChunk->setData(data);
            pendingChunk->setLoadType(TPendingChunk::ELoadType::InMemory);
            return;
        }
    }
    {
        QMutexLocker fileLocker(&pendingChunk->fileLock());
        prepareTemporaryFile(*pendingChunk);
        saveChunkData(pendingChunk->file(), data);
        qCInfo(lcInstallation).noquote() << "Holding chunk" << unpackedHash.toHex() << "in"
                                         << pendingChunk->file().fileName();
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

quint64 TPendingChunkCache::cachedBytes() const
{
    QMutexLocker locker(&m_lock);
    return m_cachedBytes;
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
