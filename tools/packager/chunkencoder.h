#pragma once

#include <QByteArray>

namespace korvane::packaging {

// Packs chunk content into LZMA chunk containers (codec LZMA20 for content
// that fits its 2^20-byte dictionary, LZMA25 otherwise), byte for byte as
// shared::TCompressionHelper::CompressByteArray writes them. Unlike that
// one-shot helper it keeps one encoder per thread and reuses it: setting up an
// encoder with a 2^25-byte dictionary maps and faults in hundreds of
// megabytes, a cost paid per chunk that adds several per cent to a publish.
class TChunkEncoder
{
public:
    // level is the LZMA preset, 0 to 9. Content must not be empty.
    static QByteArray encode(const QByteArray& content, int level);
};

} // namespace korvane::packaging
