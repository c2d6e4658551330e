/*
 * Computes SHA-256 digests through libcrypto's EVP interface, either in one call for small inputs
 * or with a reusable incremental context. TSha256Helper owns a private TContext that wraps an
 * EVP_MD_CTX and records whether a digest is in progress. Initialisation therefore happens lazily,
 * on the first addData or result and again after each result or reset. Large buffers pass through
 * updateWithPrefetch, and devices and files are read in blocks into one heap buffer and fed the
 * same way.
 */
#include "shared/sha256.h"
#include "shared/filesystemhelper.h"
#include "shared/libcryptoinit.h"

#include <QFile>
#include <QIODevice>

#include <openssl/evp.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace shared {

namespace {

// Fetching the algorithm once spares every digest the provider look-up that
// EVP_sha256() would repeat on each initialisation.
const EVP_MD* sha256Algorithm()
{
    // The lambda runs once, under C++'s thread-safe static initialisation. When the fetch fails,
    // the built-in EVP_sha256 is used instead.
    static const EVP_MD* const algorithm = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched ? fetched : EVP_sha256();
    }();
    return algorithm;
}

void checkCall(int result)
{
    if (result != 1) {
        throw std::runtime_error("SHA-256 computation failed in libcrypto");
    }
}

// Large inputs are hashed slice by slice with the next slice requested from
// memory ahead of time: the SHA instructions are fast enough that, for data not
// in the cache, waiting for memory would otherwise cost about a fifth of the speed.
constexpr qint64 PREFETCH_SLICE = 16 * 1024;

void updateWithPrefetch(EVP_MD_CTX* context, const char* data, qint64 length)
{
    while (length > 0) {
        // Take a 40 KiB input. The first pass hashes 16 KiB with 16 KiB prefetched, the second 16
        // KiB with 8 KiB ahead, the last 8 KiB with 0 ahead. Prefetching therefore never reaches
        // past the end of the data.
        const qint64 slice = length < PREFETCH_SLICE ? length : PREFETCH_SLICE;
        const qint64 ahead = length - slice < PREFETCH_SLICE ? length - slice : PREFETCH_SLICE;
        // One prefetch per 64 bytes, the usual cache-line size.
        for (qint64 offset = 0; offset < ahead; offset += 64) {
            __builtin_prefetch(data + slice + offset);
        }
        checkCall(EVP_DigestUpdate(context, data, static_cast<size_t>(slice)));
        data += slice;
        length -= slice;
    }
}

} // namespace

struct TSha256Helper::TContext
{
    EVP_MD_CTX* context = nullptr;
    bool started = false;

    // A failed allocation surfaces as std::bad_alloc, so every TContext holds a real context.
    TContext() : context(EVP_MD_CTX_new())
    {
        if (!context) {
            throw std::bad_alloc();
        }
    }
    ~TContext() { EVP_MD_CTX_free(context); }

    // Because initialisation is deferred, result and reset only clear started. The next use
    // reinitialises the same context without reallocating it.
    void ensureStarted()
    {
        if (!started) {
            checkCall(EVP_DigestInit_ex(context, sha256Algorithm(), nullptr));
            started = true;
        }
    }
};

TSha256Helper::TSha256Helper() : m_pContext(std::make_unique<TContext>()) { }

TSha256Helper::~TSha256Helper() = default;
// A moved-from helper has a null m_pContext. addData and result recreate it, so the object stays
// usable.
TSha256Helper::TSha256Helper(TSha256Helper&& other) noexcept = default;
TSha256Helper& TSha256Helper::operator=(TSha256Helper&& other) noexcept = default;

void TSha256Helper::addData(const char* data, qint64 length)
{
    if (!m_pContext) {
        m_pContext = std::make_unique<TContext>();
    }
    m_pContext->ensureStarted();
    updateWithPrefetch(m_pContext->context, data, length);
}

void TSha256Helper::addData(const QByteArray& data)
{
    addData(data.constData(), data.size());
}

bool TSha256Helper::addData(QIODevice& device, qint64 blockSize, const std::function<void(qint64)>& onBlock)
{
    if (blockSize <= 0) {
        blockSize = DEFAULT_BLOCK_SIZE;
    }
    std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(blockSize)]);
    for (;;) {
        const qint64 length = device.read(buffer.get(), blockSize);
        // A negative read is a device error. 0 ends the loop, so a device already at its end
        // hashes as empty input.
        if (length < 0) {
            return false;
        }
        if (length == 0) {
            return true;
        }
        addData(buffer.get(), length);
        if (onBlock) {
            onBlock(length);
        }
    }
}

QByteArray TSha256Helper::result()
{
    if (!m_pContext) {
        m_pContext = std::make_unique<TContext>();
    }
    m_pContext->ensureStarted();
    // The digest is written straight into this buffer. Finishing then marks the context unstarted,
    // so the next addData begins a new digest. With no data added, the result is the digest of
    // empty input.
    QByteArray digest(DIGEST_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    checkCall(EVP_DigestFinal_ex(m_pContext->context, reinterpret_cast<unsigned char*>(digest.data()), &length));
    m_pContext->started = false;
    return digest;
}

void TSha256Helper::reset()
{
    // Only the flag drops; the next EVP_DigestInit_ex discards the partial state held in the
    // context.
    if (m_pContext) {
        m_pContext->started = false;
    }
}

QByteArray TSha256Helper::hash(const char* data, qint64 length)
{
    // Inputs over one slice take the incremental path to get prefetching. Smaller ones go through
    // EVP_Digest in a single call.
    if (length > PREFETCH_SLICE) {
        TSha256Helper helper;
        helper.addData(data, length);
        return helper.result();
    }
    QByteArray digest(DIGEST_SIZE, Qt::Uninitialized);
    unsigned int digestLength = 0;
    // A length of zero or less is hashed as empty input, and the pointer is replaced by an empty
    // literal so EVP_Digest is never given data.
    checkCall(EVP_Digest(length > 0 ? data : "", length > 0 ? static_cast<size_t>(length) : 0,
                         reinterpret_cast<unsigned char*>(digest.data()), &digestLength, sha256Algorithm(), nullptr));
    return digest;
}

QByteArray TSha256Helper::hash(const QByteArray& data)
{
    return hash(data.constData(), data.size());
}

QByteArray TSha256Helper::hash(QIODevice& device, qint64 blockSize)
{
    TSha256Helper helper;
    if (!helper.addData(device, blockSize)) {
        // A read failure gives an empty array, which digestsEqual matches only against another
        // empty one.
        return QByteArray();
    }
    return helper.result();
}

QByteArray TSha256Helper::hashFile(const QString& path, qint64 blockSize)
{
    QFile file;
    qint64 size = 0;
    QString reason;
    // Every opening failure maps to the same empty result.
    if (!TFileSystemHelper::openRegularFileForReading(file, path, size, reason)) {
        return QByteArray();
    }
    return hash(file, blockSize);
}

bool TSha256Helper::digestsEqual(const QByteArray& left, const QByteArray& right)
{
    // Sizes are compared first, so memcmp never reads past the shorter array.
    return left.size() == right.size() && std::memcmp(left.constData(), right.constData(), left.size()) == 0;
}

} // namespace shared
