#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvane::packaging {

// The compression a package's chunks are packed with. A launcher built before
// zstd reads LZMA only, so LZMA stays the default.
enum class EChunkCodec
{
    Lzma,
    Zstd
};

// LZMA preset for releases; lower presets are for tests and quick trials.
constexpr int RELEASE_COMPRESSION_LEVEL = 6;
// zstd level for releases. On 8 MiB chunks of the benchmark package it packs
// smaller than levels 17 to 19 with 40 % less time, and 4 % smaller than level
// 9 (bench/README.md); decoding speed hardly depends on the level.
constexpr int RELEASE_ZSTD_LEVEL = 16;

int releaseCompressionLevel(EChunkCodec codec);
// "lzma" or "zstd"; nullopt for other names.
std::optional<EChunkCodec> chunkCodecNamed(const QString& name);
QString chunkCodecName(EChunkCodec codec);
// The levels a codec accepts: 0 to 9 for LZMA, 1 to 22 for zstd.
int minimumCompressionLevel(EChunkCodec codec);
int maximumCompressionLevel(EChunkCodec codec);

// Packs chunk content into chunk containers: with LZMA, codec LZMA20 for content
// that fits its 2^20-byte dictionary and LZMA25 otherwise; with zstd, codec ZSTD.
class TChunkEncoder
{
public:
    // level is the codec's level (see above). Content must not be empty.
    static QByteArray encode(const QByteArray& content, int level, EChunkCodec codec = EChunkCodec::Lzma);
};

} // namespace korvane::packaging
