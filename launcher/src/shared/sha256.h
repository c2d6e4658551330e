#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;

namespace shared {

// SHA-256 of content (files, chunks, verification). Digests are 32 raw bytes and
// are only ever compared as bytes. The work is done by libcrypto, which uses the
// CPU's SHA instructions where it has them; the digests are the same bytes that
// QCryptographicHash gives, only several times faster.
class TSha256Helper
{
public:
    static constexpr int DIGEST_SIZE = 32;
    // Reads of a device go through one buffer of this size: large enough that the
    // per-call overhead vanishes, small enough to stay in the CPU cache.
    static constexpr qint64 DEFAULT_BLOCK_SIZE = 1 << 20;

    TSha256Helper();
    ~TSha256Helper();
    TSha256Helper(TSha256Helper&& other) noexcept;
    TSha256Helper& operator=(TSha256Helper&& other) noexcept;
    TSha256Helper(const TSha256Helper&) = delete;
    TSha256Helper& operator=(const TSha256Helper&) = delete;

    // Incremental form: addData any number of times, then result(). result()
    // finishes the digest and starts over, so the object can be reused.
    void addData(const char* data, qint64 length);
    void addData(const QByteArray& data);
    // Hashes what is left on the device, reading blocks of blockSize bytes.
    // onBlock (if set) is told the length of every block after it was hashed.
    // Returns false when the device reports a read error.
    bool addData(QIODevice& device, qint64 blockSize = DEFAULT_BLOCK_SIZE,
                 const std::function<void(qint64)>& onBlock = {});
    QByteArray result();
    void reset();

    static QByteArray hash(const char* data, qint64 length);
    static QByteArray hash(const QByteArray& data);
    // Digest of the rest of the device; empty when reading fails.
    static QByteArray hash(QIODevice& device, qint64 blockSize = DEFAULT_BLOCK_SIZE);
    // Digest of a whole file; empty when the file cannot be opened or read, or is
    // not a regular file itself (a link, a FIFO, a device), so it never equals a
    // real digest.
    static QByteArray hashFile(const QString& path, qint64 blockSize = DEFAULT_BLOCK_SIZE);

    // Same length and same bytes. An empty digest equals only an empty one.
    static bool digestsEqual(const QByteArray& left, const QByteArray& right);

private:
    struct TContext;
    std::unique_ptr<TContext> m_pContext;
};

} // namespace shared
