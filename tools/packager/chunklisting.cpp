/*
 * Lists a file's chunks by running the launcher's chunker over it and hashing each piece with
 * SHA-256. Each offset is the running sum of the earlier lengths. The sum is checked against the
 * size read up front, so a short read becomes an error instead of a silently shorter list.
 */
#include "chunklisting.h"

#include "packagingerror.h"

#include "installation/chunker.h"
#include "shared/sha256.h"

#include <QFile>
#include <QFileInfo>

namespace korvane::packaging {

void listChunks(const QString& path, unsigned long average,
                const std::function<void(quint64 offset, quint64 length, const QByteArray& digest)>& onChunk)
{
    // The chunker reads a file it cannot open as empty; say so instead.
    QFile file(path);
    // isFile rules out folders and other non-regular paths before the open test.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        throw TPackagingError(QStringLiteral("Cannot read file '%1'.").arg(path));
    }
    const quint64 size = static_cast<quint64>(file.size());
    // The handle is only a readability check; the chunker opens the file again by its name.
    file.close();

    quint64 offset = 0;
    korvane::launcher::splitIntoChunks(
        average, QFile::encodeName(path).toStdString(), [&](unsigned char* data, unsigned long length) {
            // For chunks of 100 and 50 bytes, the offsets are 0 and 100, and the final total of
            // 150 must equal the size.
            onChunk(offset, length, shared::TSha256Helper::hash(reinterpret_cast<const char*>(data), qint64(length)));
            offset += length;
        });
    // By the time this is detected, the callback has already received every chunk read so far.
    if (offset != size) {
        throw TPackagingError(QStringLiteral("File '%1' could not be read completely.").arg(path));
    }
}

} // namespace korvane::packaging
