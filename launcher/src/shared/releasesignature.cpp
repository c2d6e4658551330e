/*
 * Signs release documents with Ed25519 through OpenSSL's EVP interface, and checks them against a
 * list of raw public keys. OpenSSL objects are held in unique_ptr aliases whose deleters free them
 * on every exit path, thrown runtime_errors included. The signer reads a PEM private key, writes
 * 64-byte signatures as base64 text and derives the 32-byte public key. The verifier decodes its
 * keys once in the constructor and then tries each of them in turn for every document.
 */
#include "shared/releasesignature.h"
#include "shared/libcryptoinit.h"
#include "shared/sharedlog.h"

#include <QDebug>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>

namespace shared {

namespace {

constexpr int PUBLIC_KEY_BYTES = 32;
constexpr int SIGNATURE_BYTES = 64;

struct TKeyDeleter
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TContextDeleter
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct TBioDeleter
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyDeleter>;
using TContext = std::unique_ptr<EVP_MD_CTX, TContextDeleter>;
using TBio = std::unique_ptr<BIO, TBioDeleter>;

TKey readPrivateKey(const QByteArray& pem)
{
    TBio bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    // bio is tested first because BIO_new_mem_buf can fail. A failed buffer, an unreadable PEM and
    // a key of another type all end in the same exception.
    TKey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        throw std::runtime_error("The signing key is not an Ed25519 private key in PEM form.");
    }
    return key;
}

QByteArray rawPublicKey(EVP_PKEY* key)
{
    // The buffer starts at the expected size and length tells OpenSSL its capacity. On return
    // length holds the bytes written, which must be exactly 32.
    QByteArray raw(PUBLIC_KEY_BYTES, '\0');
    size_t length = static_cast<size_t>(raw.size());
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) != 1 ||
        length != PUBLIC_KEY_BYTES) {
        throw std::runtime_error("The public key could not be taken from the signing key.");
    }
    return raw;
}

// Strict base64 of exactly the expected length; surrounding white space is
// allowed because people edit these texts.
QByteArray decodeBase64(const QByteArray& text, int expectedBytes)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        text.trimmed(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // !decoded catches characters outside the alphabet because of AbortOnBase64DecodingErrors. The
    // size test rejects valid base64 of the wrong length, such as a 63-byte signature. An empty
    // array stands for failure, so callers test isEmpty.
    if (!decoded || decoded.decoded.size() != expectedBytes) {
        return QByteArray();
    }
    return decoded.decoded;
}

} // namespace

TSigningKeyPair TReleaseSigner::generateKeyPair()
{
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                   EVP_PKEY_CTX_free);
    EVP_PKEY* generated = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &generated) != 1) {
        throw std::runtime_error("An Ed25519 key could not be generated.");
    }
    // From here key owns the generated key and frees it after both the PEM write and the public
    // key read, on any path.
    const TKey key(generated);
    TBio bio(BIO_new(BIO_s_mem()));
    // With no cipher and no passphrase the PEM is written unencrypted.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        throw std::runtime_error("The private key could not be written.");
    }
    char* data = nullptr;
    // data points into the BIO's own buffer. The QByteArray below copies it before bio is freed at
    // return.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return TSigningKeyPair{QByteArray(data, static_cast<qsizetype>(length)), rawPublicKey(key.get())};
}

QByteArray TReleaseSigner::sign(const QByteArray& privateKeyPem, const QByteArray& document)
{
    const TKey key = readPrivateKey(privateKeyPem);
    const TContext context(EVP_MD_CTX_new());
    QByteArray signature(SIGNATURE_BYTES, '\0');
    size_t length = static_cast<size_t>(signature.size());
    // Ed25519 takes no digest (the null md) and is signed in one shot with EVP_DigestSign, not
    // with update calls.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(document.constData()),
                       static_cast<size_t>(document.size())) != 1 ||
        length != SIGNATURE_BYTES) {
        throw std::runtime_error("The document could not be signed.");
    }
    // verify trims white space before decoding, so the trailing newline does not affect checking.
    return signature.toBase64() + '\n';
}

QByteArray TReleaseSigner::publicKeyOf(const QByteArray& privateKeyPem)
{
    return rawPublicKey(readPrivateKey(privateKeyPem).get()).toBase64();
}

const QString TReleaseVerifier::SIGNATURE_SUFFIX = QStringLiteral(".sig");

TReleaseVerifier::TReleaseVerifier(const QStringList& base64PublicKeys, bool required)
    : m_enabled(required || !base64PublicKeys.isEmpty())
{
    // Base64 is ASCII, so Latin-1 conversion keeps the text. A text that fails to decode is
    // skipped, while m_enabled keeps the value set from the list.
    for (const QString& text : base64PublicKeys) {
        const QByteArray key = decodeBase64(text.toLatin1(), PUBLIC_KEY_BYTES);
        if (key.isEmpty()) {
            qCCritical(lcShared).noquote() << "Ignoring a release public key that is not 32 bytes of base64:" << text;
            continue;
        }
        m_publicKeys << key;
    }
    if (m_enabled && m_publicKeys.isEmpty()) {
        qCCritical(lcShared).noquote()
            << "Release signing is required but no usable public key is known: every release "
               "document is refused";
    }
}

bool TReleaseVerifier::verify(const QByteArray& document, const QByteArray& signatureFile, QString* reason) const
{
    // refuse stores the reason only when the caller passed a pointer, and always yields false, so
    // every failure path returns through it.
    auto refuse = [reason](const QString& why) {
        if (reason != nullptr) {
            *reason = why;
        }
        return false;
    };
    // This is tested before decoding so that an empty or blank file gets its own reason.
    if (signatureFile.trimmed().isEmpty()) {
        return refuse(QStringLiteral("the signature is missing"));
    }
    const QByteArray signature = decodeBase64(signatureFile, SIGNATURE_BYTES);
    if (signature.isEmpty()) {
        return refuse(QStringLiteral("the signature is not 64 bytes of base64"));
    }
    // verify does not consult m_enabled. With no keys the loop does nothing and every signature is
    // refused. Each key gets a fresh EVP key and context, and the first match returns true.
    for (const QByteArray& publicKey : m_publicKeys) {
        const TKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                   reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                                   static_cast<size_t>(publicKey.size())));
        const TContext context(EVP_MD_CTX_new());
        // A key the library cannot build, or a failed init, counts as no match rather than as an
        // error.
        if (key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
            EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                             static_cast<size_t>(signature.size()),
                             reinterpret_cast<const unsigned char*>(document.constData()),
                             static_cast<size_t>(document.size())) == 1) {
            return true;
        }
    }
    return refuse(QStringLiteral("the signature does not match any trusted public key"));
}

QUrl TReleaseVerifier::signatureUrl(const QUrl& documentUrl)
{
    QUrl url = documentUrl;
    // Only the path gains the suffix, so the query and fragment stay. For example, path
    // /a/config.json with query x=1 becomes /a/config.json.sig with the same query.
    url.setPath(documentUrl.path() + SIGNATURE_SUFFIX);
    return url;
}

QString TReleaseVerifier::signaturePath(const QString& documentPath)
{
    return documentPath + SIGNATURE_SUFFIX;
}

} // namespace shared
