#pragma once

#include <QByteArray>

namespace korvane::packaging {

// Packs chunk content into LZMA chunk containers: codec LZMA20 for content that
// fits its 2^20-byte dictionary, LZMA25 otherwise.
class TChunkEncoder
{
public:
    // level is the LZMA preset, 0 to 9. Content must not be empty.
    static QByteArray encode(const QByteArray& content, int level);
};

} // namespace korvane::packaging
