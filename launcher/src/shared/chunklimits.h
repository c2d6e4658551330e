#pragma once

#include <QtGlobal>

namespace shared {

// The largest chunk the engine takes in. Packages are cut at 8 MiB on average
// and never above four times that, so a chunk beyond these sizes is corrupt
// (or hostile), whatever a manifest or a container header declares: it is
// refused before memory is reserved for it.
struct TChunkLimits
{
    static constexpr quint64 MAX_UNPACKED_BYTES = quint64(64) << 20;
    // A container of incompressible content is a little longer than the
    // content; an eighth more leaves room for any codec's overhead.
    static constexpr quint64 MAX_PACKED_BYTES = MAX_UNPACKED_BYTES + MAX_UNPACKED_BYTES / 8;
};

} // namespace shared
