#pragma once

#include <QtGlobal>

#include <limits>

namespace shared {

// What one HTTP transfer may take beyond the request's own stall time-out (Qt
// aborts a transfer that receives nothing for that long, but a server that
// trickles a byte now and then, or never stops sending, would pass it).
//
// Body size: a reply announcing a longer Content-Length, or delivering more
// bytes than maxBodyBytes, is aborted at once; the attempt fails.
//
// Rate: once the stall time-out has passed since the attempt started, the
// attempt must have received on average at least minBytesPerSecond from then
// on: at t ms after the start it needs (t - time-out) * minBytesPerSecond / 1000
// bytes. A body of S bytes therefore gets at most time-out + S / minBytesPerSecond
// to arrive. An attempt that falls behind fails, and the pool retries it.
struct TTransferLimits
{
    // Generous on purpose: what no single document or image of ours comes
    // near. Chunks have a tighter cap of their own (TChunkLimits).
    static constexpr qint64 DEFAULT_MAX_BODY_BYTES = qint64(1) << 31;
    // 4 KiB/s, about 32 kbit/s: slower than the slowest link a player would
    // still patch over, far faster than a server that only keeps a socket alive.
    static constexpr qint64 DEFAULT_MIN_BYTES_PER_SECOND = 4096;

    qint64 maxBodyBytes = DEFAULT_MAX_BODY_BYTES;
    // 0 switches the rate rule off.
    qint64 minBytesPerSecond = DEFAULT_MIN_BYTES_PER_SECOND;

    // The limits with the body capped at maxBytes, or at the default cap when
    // maxBytes is 0 (size unknown).
    static TTransferLimits withMaxBodyBytes(quint64 maxBytes)
    {
        TTransferLimits limits;
        if (maxBytes > 0) {
            limits.maxBodyBytes = maxBytes > quint64(std::numeric_limits<qint64>::max())
                ? std::numeric_limits<qint64>::max()
                : qint64(maxBytes);
        }
        return limits;
    }
};

} // namespace shared
