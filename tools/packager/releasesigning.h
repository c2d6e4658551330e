#pragma once

#include <QByteArray>
#include <QString>

namespace korvane::packaging {

// Makes a signing key pair: the private key goes to privateKeyPath (PEM,
// readable by its owner only; an existing file is never overwritten) and the
// public key is returned as the base64 text the launcher's settings take.
// Throws TPackagingError.
QByteArray generateSigningKey(const QString& privateKeyPath);

// Reads the publisher's private key and checks that it can sign. Throws
// TPackagingError.
QByteArray readSigningKey(const QString& privateKeyPath);

// Writes a document the launcher fetches, replaced in one step, beside it its
// gzip copy ("<path>.gz", see precompressedcopy.h) and its detached signature
// ("<path>.sig") when a key is given. Without a key a
// signature left from an earlier signed publish is removed: it would no
// longer match. Throws TPackagingError.
void writeReleaseDocument(const QString& path, const QByteArray& bytes, const QByteArray& signingKeyPem);

// Writes only the signature ("<path>.sig") and the gzip copy of bytes, the
// content of the file at path, for documents published before. Throws
// TPackagingError.
void writeReleaseSignature(const QString& path, const QByteArray& bytes, const QByteArray& signingKeyPem);

} // namespace korvane::packaging
