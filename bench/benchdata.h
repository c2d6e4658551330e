#pragma once

#include <QByteArray>
#include <QString>

namespace korvane::bench {

// Deterministic pseudo-random bytes (splitmix64), the same for the same seed.
QByteArray randomBytes(qsizetype size, quint64 seed);

// Content shaped like a game package: runs of random bytes, low-entropy bytes,
// text records and zeros, compressing to roughly half with LZMA.
QByteArray packageLikeBytes(qsizetype size, quint64 seed);

// Writes data to path unless a file of that size is already there; returns path.
QString ensureFile(const QString& path, const QByteArray& data);

} // namespace korvane::bench
