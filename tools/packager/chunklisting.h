#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace korvane::packaging {

// The chunks of one file as the chunker cuts them at the given average: for a
// publisher who wants to see why a file downloads again. Throws
// TPackagingError when the file cannot be read, and the chunker's own
// std::invalid_argument for an average it refuses.
void listChunks(const QString& path, unsigned long average,
                const std::function<void(quint64 offset, quint64 length, const QByteArray& digest)>& onChunk);

} // namespace korvane::packaging
