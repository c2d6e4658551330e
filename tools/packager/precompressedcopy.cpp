/*
 * Produces reproducible gzip copies of served documents and keeps the ".gz" file beside each
 * document in step with it. gzipCompressed compresses the whole buffer in one deflate call.
 * writePrecompressedCopy sends the result through writeServedFile, so an unchanged copy keeps its
 * modification time. removePrecompressedCopy deletes the copy of a document that no longer exists.
 */
#include "precompressedcopy.h"

#include "atomicwrite.h"
#include "packagingerror.h"
#include "servedfile.h"

#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <limits>

namespace korvane::packaging {

QByteArray gzipCompressed(const QByteArray& bytes)
{
    z_stream stream{};
    // 15 window bits + 16: a gzip wrapper whose header zlib fills with zero
    // time, no name and no extra field.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw TPackagingError(QStringLiteral("Cannot start gzip compression."));
    }
    QByteArray output;
    // deflateBound gives the largest output this input can produce, so one deflate call with
    // Z_FINISH can end the stream without the buffer growing.
    output.resize(qsizetype(deflateBound(&stream, uLong(bytes.size()))));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = uInt(output.size());
    const int result = deflate(&stream, Z_FINISH);
    const qsizetype written = qsizetype(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END || bytes.size() > qsizetype(std::numeric_limits<uInt>::max())) {
        throw TPackagingError(QStringLiteral("Cannot gzip a document of %1 bytes.").arg(bytes.size()));
    }
    // Shrinks the buffer from the bound down to the bytes deflate actually wrote.
    output.resize(written);
    return output;
}

QString precompressedCopyPath(const QString& path)
{
    return path + QStringLiteral(".gz");
}

void writePrecompressedCopy(const QString& path, const QByteArray& bytes)
{
    writeServedFile(precompressedCopyPath(path), gzipCompressed(bytes));
}

void removePrecompressedCopy(const QString& path)
{
    const QString copy = precompressedCopyPath(path);
    // A copy that is absent is not an error; only a copy that exists and cannot be deleted throws.
    if (QFileInfo::exists(copy) && !QFile::remove(copy)) {
        throw TPackagingError(QStringLiteral("Cannot remove the stale compressed copy '%1'.").arg(copy));
    }
}

} // namespace korvane::packaging
