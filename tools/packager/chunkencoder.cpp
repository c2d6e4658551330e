/*
 * Maps between the packager's codec choice, its names and level ranges, and the container codecs
 * of the shared compression helper. encode picks the container codec from the codec and the
 * content size, and turns any standard exception from the helper into a TPackagingError that names
 * the codec.
 */
#include "chunkencoder.h"

#include "packagingerror.h"

#include "shared/compressionhelper.h"

#include <cstdint>
#include <exception>

namespace korvane::packaging {

namespace {
// 2^20 bytes: content exactly 1,048,576 bytes long still gets LZMA20, and one byte more gets
// LZMA25.
constexpr qsizetype SMALL_DICTIONARY_SIZE = qsizetype(1) << 20;
}

int releaseCompressionLevel(EChunkCodec codec)
{
    // Anything other than Zstd is treated as LZMA, here and in the functions below.
    return codec == EChunkCodec::Zstd ? RELEASE_ZSTD_LEVEL : RELEASE_COMPRESSION_LEVEL;
}

std::optional<EChunkCodec> chunkCodecNamed(const QString& name)
{
    if (name == QLatin1String("lzma")) {
        return EChunkCodec::Lzma;
    }
    if (name == QLatin1String("zstd")) {
        return EChunkCodec::Zstd;
    }
    // Matching is exact, so "LZMA" or "Zstd" give nullopt.
    return std::nullopt;
}

QString chunkCodecName(EChunkCodec codec)
{
    return codec == EChunkCodec::Zstd ? QStringLiteral("zstd") : QStringLiteral("lzma");
}

int minimumCompressionLevel(EChunkCodec codec)
{
    return codec == EChunkCodec::Zstd ? 1 : 0;
}

int maximumCompressionLevel(EChunkCodec codec)
{
    return codec == EChunkCodec::Zstd ? shared::TCompressionHelper::MAX_ZSTD_LEVEL
                                      : shared::TCompressionHelper::MAX_LZMA_LEVEL;
}

QByteArray TChunkEncoder::encode(const QByteArray& content, int level, EChunkCodec codec)
{
    shared::ECompressionCodec container = shared::ECompressionCodec::Zstd;
    if (codec == EChunkCodec::Lzma) {
        container = content.size() <= SMALL_DICTIONARY_SIZE ? shared::ECompressionCodec::Lzma20
                                                            : shared::ECompressionCodec::Lzma25;
    }
    // The level is passed through unchecked; the helper's own exception for a bad level becomes
    // the TPackagingError below.
    try {
        return shared::TCompressionHelper::compressByteArray(content, container, level);
    } catch (const std::exception& error) {
        throw TPackagingError(QStringLiteral("%1 encoding failed: %2")
                                  .arg(chunkCodecName(codec).toUpper(), QString::fromUtf8(error.what())));
    }
}

} // namespace korvane::packaging
