/*
 * Wraps the shared release signer for the packager: it creates and loads the private key, and
 * writes the documents the launcher fetches together with their gzip copy and detached signature.
 * Signer failures arrive as std::runtime_error and are rethrown as TPackagingError, so callers
 * handle a single exception type. Documents, copies and signatures all go through writeServedFile,
 * so files whose bytes are unchanged keep their modification times.
 */
#include "releasesigning.h"

#include "atomicwrite.h"
#include "packagingerror.h"
#include "precompressedcopy.h"
#include "servedfile.h"

#include "shared/releasesignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace korvane::packaging {

namespace {

QByteArray signatureOf(const QByteArray& bytes, const QByteArray& signingKeyPem)
{
    try {
        return shared::TReleaseSigner::sign(signingKeyPem, bytes);
    } catch (const std::runtime_error& error) {
        throw TPackagingError(QString::fromUtf8(error.what()));
    }
}

} // namespace

QByteArray generateSigningKey(const QString& privateKeyPath)
{
    // This test gives a clear message early. NewOnly on the open below still refuses a file that
    // appears in the meantime.
    if (QFileInfo::exists(privateKeyPath)) {
        throw TPackagingError(
            QStringLiteral("'%1' exists already; a signing key is never overwritten.").arg(privateKeyPath));
    }
    shared::TSigningKeyPair pair;
    try {
        pair = shared::TReleaseSigner::generateKeyPair();
    } catch (const std::runtime_error& error) {
        throw TPackagingError(QString::fromUtf8(error.what()));
    }
    // Creates missing parent folders. If that fails, the open below fails and its error is
    // reported.
    QDir().mkpath(QFileInfo(privateKeyPath).absolutePath());
    QFile file(privateKeyPath);
    // Owner-only from the first byte on, not narrowed after the key is in it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(pair.privateKeyPem) != pair.privateKeyPem.size() || !file.flush()) {
        throw TPackagingError(QStringLiteral("Cannot write '%1': %2").arg(privateKeyPath, file.errorString()));
    }
    return pair.publicKey.toBase64();
}

QByteArray readSigningKey(const QString& privateKeyPath)
{
    QFile file(privateKeyPath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw TPackagingError(
            QStringLiteral("Cannot read signing key '%1': %2").arg(privateKeyPath, file.errorString()));
    }
    const QByteArray pem = file.readAll();
    try {
        // The derived public key is thrown away. The call only proves that the PEM parses as a key
        // the signer accepts.
        shared::TReleaseSigner::publicKeyOf(pem);
    } catch (const std::runtime_error& error) {
        throw TPackagingError(QStringLiteral("%1 ('%2')").arg(QString::fromUtf8(error.what()), privateKeyPath));
    }
    return pem;
}

void writeReleaseDocument(const QString& path, const QByteArray& bytes, const QByteArray& signingKeyPem)
{
    const QString signaturePath = shared::TReleaseVerifier::signaturePath(path);
    if (signingKeyPem.isEmpty()) {
        writeServedFile(path, bytes);
        writePrecompressedCopy(path, bytes);
        // This runs after the new document and its copy are written. A signature that cannot be
        // deleted throws after the document has already changed.
        if (QFileInfo::exists(signaturePath) && !QFile::remove(signaturePath)) {
            throw TPackagingError(QStringLiteral("Cannot remove the stale signature '%1'.").arg(signaturePath));
        }
        return;
    }
    // Signed first, so that a key that cannot sign leaves the old pair alone.
    const QByteArray signature = signatureOf(bytes, signingKeyPem);
    writeServedFile(path, bytes);
    writePrecompressedCopy(path, bytes);
    // The signature goes last, after the document and its gzip copy. Each of the three files is
    // replaced on its own.
    writeServedFile(signaturePath, signature);
}

void writeReleaseSignature(const QString& path, const QByteArray& bytes, const QByteArray& signingKeyPem)
{
    // Signing comes first here too, so a key that cannot sign leaves both the copy and the
    // signature as they were.
    const QByteArray signature = signatureOf(bytes, signingKeyPem);
    // A document changed by hand and signed again must not keep an old
    // compressed copy, which servers would send in its place.
    writePrecompressedCopy(path, bytes);
    writeServedFile(shared::TReleaseVerifier::signaturePath(path), signature);
}

} // namespace korvane::packaging
