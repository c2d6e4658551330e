#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <list>

namespace shared {

// One token bucket shared by every transfer it is given to, so that together
// they stay below a number of bytes per second (0: no limit). Transfers do not
// read from their replies on their own: each one that has bytes waiting asks the
// limiter (wake), and the limiter hands out what the bucket holds in equal
// shares, so every connection keeps moving and none starves the others. A
// refill timer runs only while someone waits; nothing spins.
//
// Bytes taken without asking (a reply's rest when it ends) are charged as a
// debt that later shares pay off, so the average holds over any few seconds.
// The rate may change at any time and applies from then on. Main thread only.
class TBandwidthLimiter : public QObject
{
    Q_OBJECT

public:
    // What the limiter serves: a transfer with bytes waiting to be read.
    class IReader
    {
    public:
        virtual ~IReader() = default;
        virtual qint64 bytesWaiting() const = 0;
        // Reads up to bytes; returns how many it took.
        virtual qint64 readAllowed(qint64 bytes) = 0;
    };

    // How often waiting readers are served.
    static constexpr int REFILL_INTERVAL_MS = 20;
    // At most this much of the rate is saved up while nobody reads, so that an
    // idle moment does not turn into a burst.
    static constexpr int BURST_MS = 50;

    explicit TBandwidthLimiter(QObject* parent = nullptr);

    void setBytesPerSecond(qint64 bytesPerSecond);
    qint64 bytesPerSecond() const { return m_bytesPerSecond; }
    bool isLimited() const { return m_bytesPerSecond > 0; }

    // The reader has bytes waiting: it is served now as far as the bucket
    // allows, and on the following refills until it has nothing waiting.
    void wake(IReader* reader);
    // A reader that goes away; it is never called again.
    void forget(IReader* reader);
    // Bytes taken outside the shares.
    void charge(qint64 bytes);

    // Every byte served or charged so far.
    qint64 bytesPassed() const { return m_bytesPassed; }

signals:
    // The limit changed (readers adapt their read-ahead to it).
    void bytesPerSecondChanged(qint64 bytesPerSecond);

private:
    void refill();
    void serve();

    qint64 m_bytesPerSecond = 0;
    double m_tokens = 0.0;
    qint64 m_bytesPassed = 0;
    QElapsedTimer m_clock;
    qint64 m_lastRefillNs = 0;
    std::list<IReader*> m_waiting;
    QTimer m_refillTimer;
    bool m_serving = false;
};

} // namespace shared
