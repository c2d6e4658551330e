#include "chunkencoder.h"

#include "packagingerror.h"

#include "shared/compressionhelper.h"

#include <cstdint>
#include <exception>

namespace korvane::packaging {

namespace {
constexpr qsizetype SMALL_DICTIONARY_SIZE = qsizetype(1) << 20;
}

QByteArray TChunkEncoder::encode(const QByteArray& content, int level)
{
    const auto codec = content.size() <= SMALL_DICTIONARY_SIZE ? shared::ECompressionCodec::Lzma20
                                                                : shared::ECompressionCodec::Lzma25;
    try {
        return shared::TCompressionHelper::CompressByteArray(content, codec, level);
    } catch (const std::exception& error) {
        throw TPackagingError(QStringLiteral("LZMA encoding failed: %1").arg(QString::fromUtf8(error.what())));
    }
}

} // namespace korvane::packaging
