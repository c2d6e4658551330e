#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace shared {

// Ed25519 signatures of release documents (the launcher configuration
// document, package and asset manifests). A signature travels as a detached
// file beside the document it covers, named like the document with
// SIGNATURE_SUFFIX appended, and holds the 64-byte signature as base64 text.
// It covers the exact bytes served, so a document is checked before anything
// parses it.

struct TSigningKeyPair
{
    QByteArray privateKeyPem; // PKCS#8 PEM, for the publisher's eyes only
    QByteArray publicKey; // the 32 raw bytes; publicKey.toBase64() goes into the settings
};

class TReleaseSigner
{
public:
    // Throws std::runtime_error when the key cannot be made.
    static TSigningKeyPair generateKeyPair();
    // The content of the signature file for document. Throws std::runtime_error
    // when privateKeyPem is not an Ed25519 private key.
    static QByteArray sign(const QByteArray& privateKeyPem, const QByteArray& document);
    // The base64 public key belonging to a private key. Throws std::runtime_error.
    static QByteArray publicKeyOf(const QByteArray& privateKeyPem);
};

// Checks documents against the publisher's public keys. Several keys let a
// publisher rotate: a document signed by any of them is accepted. Without keys
// the verifier is disabled and the launcher trusts its transport as before.
class TReleaseVerifier
{
public:
    static const QString SIGNATURE_SUFFIX;
    // A signature file is under a hundred bytes; anything far larger is not one.
    static constexpr qint64 MAX_SIGNATURE_FILE_BYTES = 4096;

    TReleaseVerifier() = default;
    // Each text is a base64 public key. A text that is no key is logged and
    // never matches; the verifier stays enabled, so a mistyped key cannot
    // switch signing off. required keeps it enabled without any key at all (the
    // settings asked for signing but named nothing usable): it then refuses
    // every document rather than trusting every one.
    explicit TReleaseVerifier(const QStringList& base64PublicKeys, bool required = false);

    bool isEnabled() const { return m_enabled; }

    // True when signatureFile holds a signature of document by one of the keys.
    // Otherwise false, with reason saying why (missing, malformed, no key matches).
    bool verify(const QByteArray& document, const QByteArray& signatureFile, QString* reason = nullptr) const;

    // Where the signature of the document at url or path is.
    static QUrl signatureUrl(const QUrl& documentUrl);
    static QString signaturePath(const QString& documentPath);

private:
    bool m_enabled = false;
    QList<QByteArray> m_publicKeys; // 32 raw bytes each
};

} // namespace shared
