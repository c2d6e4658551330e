#include "shared/bandwidthlimiter.h"

#include <algorithm>

namespace shared {

TBandwidthLimiter::TBandwidthLimiter(QObject* parent) : QObject(parent)
{
    m_clock.start();
    m_refillTimer.setInterval(REFILL_INTERVAL_MS);
    connect(&m_refillTimer, &QTimer::timeout, this, &TBandwidthLimiter::serve);
}

void TBandwidthLimiter::setBytesPerSecond(qint64 bytesPerSecond)
{
    bytesPerSecond = std::max<qint64>(0, bytesPerSecond);
    if (bytesPerSecond == m_bytesPerSecond) {
        return;
    }
    refill();
    const bool wasLimited = isLimited();
    m_bytesPerSecond = bytesPerSecond;
    // Coming from no limit there is nothing saved up; a lower limit keeps no
    // more than its own burst.
    const double burst = double(m_bytesPerSecond) * BURST_MS / 1000.0;
    m_tokens = wasLimited ? std::min(m_tokens, burst) : 0.0;
    emit bytesPerSecondChanged(m_bytesPerSecond);
    serve();
}

void TBandwidthLimiter::wake(IReader* reader)
{
    if (std::find(m_waiting.begin(), m_waiting.end(), reader) == m_waiting.end()) {
        m_waiting.push_back(reader);
    }
    serve();
}

void TBandwidthLimiter::forget(IReader* reader)
{
    if (m_serving) {
        // A reader that ends its transfer from inside its own read (a body over
        // its limit) is forgotten while a round holds an iterator into the list,
        // and may be deleted right after: its entry is only blanked here, and the
        // round drops it without calling it again.
        std::replace(m_waiting.begin(), m_waiting.end(), reader, static_cast<IReader*>(nullptr));
        return;
    }
    m_waiting.remove(reader);
    if (m_waiting.empty()) {
        m_refillTimer.stop();
    }
}

void TBandwidthLimiter::charge(qint64 bytes)
{
    if (bytes <= 0) {
        return;
    }
    refill();
    m_bytesPassed += bytes;
    if (isLimited()) {
        m_tokens -= double(bytes);
    }
}

void TBandwidthLimiter::refill()
{
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 elapsed = now - m_lastRefillNs;
    m_lastRefillNs = now;
    if (!isLimited()) {
        m_tokens = 0.0;
        return;
    }
    const double burst = double(m_bytesPerSecond) * BURST_MS / 1000.0;
    m_tokens = std::min(burst, m_tokens + double(elapsed) * double(m_bytesPerSecond) / 1e9);
}

void TBandwidthLimiter::serve()
{
    // A reader's read cannot call back into the limiter, but be safe anyway.
    if (m_serving) {
        return;
    }
    m_serving = true;
    refill();
    bool moved = true;
    // Without a limit one pass takes what every reader holds. Going round again
    // would read on as long as a fast sender keeps the buffers filled, and never
    // let this thread's event loop run; what arrives later wakes the limiter.
    bool again = true;
    while (!m_waiting.empty() && moved && again && (!isLimited() || m_tokens >= 1.0)) {
        again = isLimited();
        moved = false;
        const qint64 share = isLimited() ? std::max<qint64>(1, qint64(m_tokens) / qint64(m_waiting.size())) : 0;
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            IReader* reader = *it;
            if (reader == nullptr) {
                it = m_waiting.erase(it);
                continue;
            }
            const qint64 waiting = reader->bytesWaiting();
            qint64 allowed = waiting;
            if (isLimited()) {
                allowed = std::min({share, waiting, qint64(m_tokens)});
            }
            const qint64 taken = allowed > 0 ? reader->readAllowed(allowed) : 0;
            if (taken > 0) {
                moved = true;
                m_bytesPassed += taken;
                if (isLimited()) {
                    m_tokens -= double(taken);
                }
            }
            // Forgotten during its read: gone, perhaps deleted.
            it = *it != nullptr && reader->bytesWaiting() > 0 ? std::next(it) : m_waiting.erase(it);
            if (isLimited() && m_tokens < 1.0) {
                break;
            }
        }
    }
    m_waiting.remove(nullptr);
    if (m_waiting.size() > 1) {
        // Whoever came first this time comes last next time: with shares of a
        // single byte the order decides who gets one.
        m_waiting.splice(m_waiting.end(), m_waiting, m_waiting.begin());
    }
    if (m_waiting.empty()) {
        m_refillTimer.stop();
    } else if (!m_refillTimer.isActive()) {
        m_refillTimer.start();
    }
    m_serving = false;
}

} // namespace shared
