// The token bucket that all chunk transfers share: equal shares under a limit,
// everything at once without one, debts paid before anyone reads again, and
// readers that go away are never called again.
#include "shared/bandwidthlimiter.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>
#include <vector>

using shared::TBandwidthLimiter;

namespace {

// A transfer with a fixed number of bytes waiting.
class TFakeReader : public TBandwidthLimiter::IReader
{
public:
    explicit TFakeReader(qint64 waiting) : m_waiting(waiting) { }
    qint64 bytesWaiting() const override { return m_waiting; }
    qint64 readAllowed(qint64 bytes) override
    {
        const qint64 taken = std::min(bytes, m_waiting);
        m_waiting -= taken;
        read += taken;
        return taken;
    }
    qint64 read = 0;

private:
    qint64 m_waiting;
};

// A transfer that, on its first read, ends itself as a reply over its size
// limit does: it leaves the limiter and is deleted before the read returns.
class TSelfEndingReader : public TBandwidthLimiter::IReader
{
public:
    TSelfEndingReader(TBandwidthLimiter& limiter, std::unique_ptr<TSelfEndingReader>& owner)
        : m_limiter(limiter),
          m_owner(owner)
    { }
    qint64 bytesWaiting() const override { return 1000; }
    qint64 readAllowed(qint64 bytes) override
    {
        m_limiter.forget(this);
        m_owner.reset(); // deletes this
        return bytes;
    }

private:
    TBandwidthLimiter& m_limiter;
    std::unique_ptr<TSelfEndingReader>& m_owner;
};

} // namespace

class TestBandwidthLimiter : public QObject
{
    Q_OBJECT

private slots:
    // Three transfers with plenty waiting share the rate evenly, and together
    // stay below it (measured against the time that really passed).
    void limited_sharesEvenlyAndHoldsTheRate()
    {
        constexpr qint64 RATE = 200000;
        TBandwidthLimiter limiter;
        limiter.setBytesPerSecond(RATE);
        std::vector<std::unique_ptr<TFakeReader>> readers;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 3; ++i) {
            readers.push_back(std::make_unique<TFakeReader>(1 << 30));
            limiter.wake(readers.back().get());
        }
        QTest::qWait(600);
        const qint64 elapsedMs = clock.elapsed();
        qint64 total = 0;
        for (const auto& reader : readers) {
            total += reader->read;
        }
        QVERIFY2(total <= RATE * elapsedMs / 1000 + RATE * TBandwidthLimiter::BURST_MS / 1000,
                 qPrintable(QStringLiteral("%1 bytes in %2 ms").arg(total).arg(elapsedMs)));
        QVERIFY(total > 0);
        QCOMPARE(limiter.bytesPassed(), total);
        for (const auto& reader : readers) {
            QVERIFY2(qAbs(reader->read - total / 3) <= total / 10,
                     qPrintable(QStringLiteral("%1 of %2").arg(reader->read).arg(total)));
        }
        for (const auto& reader : readers) {
            limiter.forget(reader.get());
        }
    }

    // A reader that ends and deletes itself inside its read is never touched
    // again, and the readers beside it are still served, with and without a
    // limit.
    void readerEndingItselfInItsRead_isDroppedSafely_data()
    {
        QTest::addColumn<qint64>("rate");
        QTest::newRow("unlimited") << qint64(0);
        QTest::newRow("limited") << qint64(10000000);
    }
    void readerEndingItselfInItsRead_isDroppedSafely()
    {
        QFETCH(qint64, rate);
        TBandwidthLimiter limiter;
        limiter.setBytesPerSecond(rate);
        TFakeReader before(500);
        TFakeReader after(500);
        std::unique_ptr<TSelfEndingReader> ending;
        ending = std::make_unique<TSelfEndingReader>(limiter, ending);
        limiter.wake(&before);
        limiter.wake(ending.get());
        limiter.wake(&after);
        QTRY_COMPARE(before.read + after.read, qint64(1000));
        QVERIFY(!ending);
        limiter.forget(&before);
        limiter.forget(&after);
    }

    // Without a limit a reader is served whole at once; lifting the limit
    // serves everyone who waits at once too.
    void unlimited_servesAtOnce()
    {
        TBandwidthLimiter limiter;
        TFakeReader first(5000000);
        limiter.wake(&first);
        QCOMPARE(first.read, qint64(5000000));

        limiter.setBytesPerSecond(1000);
        TFakeReader second(5000000);
        limiter.wake(&second);
        QVERIFY(second.read < 5000000);
        limiter.setBytesPerSecond(0);
        QCOMPARE(second.read, qint64(5000000));
    }

    // Bytes taken outside the shares hold everybody back until they are paid
    // for; a forgotten reader is never called again.
    void debtAndForget()
    {
        TBandwidthLimiter limiter;
        limiter.setBytesPerSecond(100000);
        limiter.charge(50000); // half a second's worth
        TFakeReader waiting(1000000);
        limiter.wake(&waiting);
        QCOMPARE(waiting.read, qint64(0));
        QTRY_VERIFY_WITH_TIMEOUT(waiting.read > 0, 5000);

        auto gone = std::make_unique<TFakeReader>(1000000);
        limiter.wake(gone.get());
        limiter.forget(gone.get());
        gone.reset(); // a later call into it would crash (or show under a sanitizer)
        QTest::qWait(5 * TBandwidthLimiter::REFILL_INTERVAL_MS);
        limiter.forget(&waiting);
    }
};

QTEST_MAIN(TestBandwidthLimiter)
#include "tst_bandwidthlimiter.moc"
