#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace shared {

// The content servers that hold copies of one folder (the origin): a URL below
// the origin is fetched from whichever mirror is chosen, the part below the
// origin appended to the mirror's base, query and all. Nothing a mirror sends is
// trusted more than the origin would be: the callers check the same digests and
// signatures whoever served the bytes.
//
// Health and speed are kept for the life of the object (one run): a mirror that
// fails FAILURES_BEFORE_SET_ASIDE transfers in a row, with no success between
// them, is set aside (logged once) and chosen only when every mirror is. Among
// the mirrors left, a transfer goes to the one with the fewest transfers under
// way for its speed, so a faster mirror carries more of them (up to
// MAX_SPEED_RATIO times as many, so that a slower one is still measured).
class TMirrorSet
{
public:
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    // A tried-set is a bit per mirror; lists beyond this are cut.
    static constexpr std::size_t MAX_MIRRORS = 32;
    static constexpr int FAILURES_BEFORE_SET_ASIDE = 3;
    // The most one healthy mirror's share may exceed another's, by speed.
    static constexpr double MAX_SPEED_RATIO = 8.0;
    using TTried = std::uint32_t;

    TMirrorSet(const QUrl& origin, const std::vector<QUrl>& mirrors);

    std::size_t count() const { return m_mirrors.size(); }
    const QUrl& base(std::size_t mirror) const { return m_mirrors[mirror].base; }
    // Whether url lies below the origin, so that the mirrors hold it too.
    bool covers(const QUrl& url) const;
    // url (below the origin) as mirror serves it.
    QUrl locate(const QUrl& url, std::size_t mirror) const;
    // The mirror for the next attempt of a transfer that has tried the mirrors in
    // tried this round, or NONE when no mirror that is not set aside is left.
    // When every mirror is set aside, they are all candidates again. Mirrors
    // with maxActive transfers under way are passed over while another has room.
    std::size_t choose(TTried tried, int maxActive = std::numeric_limits<int>::max()) const;
    static TTried bit(std::size_t mirror) { return TTried(1) << mirror; }

    void attemptStarted(std::size_t mirror);
    // An attempt ended: with bytes taken in elapsedMs, or failed (why, for the log).
    void attemptSucceeded(std::size_t mirror, qint64 bytes, qint64 elapsedMs);
    void attemptFailed(std::size_t mirror, const QString& why);
    // What a successful attempt sent was taken: the mirror's run of failures
    // ends. Separate from attemptSucceeded because a body is checked after its
    // transfer, and a mirror that sends only wrong bytes keeps failing.
    void bodyAccepted(std::size_t mirror);
    // What the mirror sent arrived but proved wrong (digest, size): counted as a
    // failure of the mirror, after its attempt ended.
    void servedCorrupt(std::size_t mirror, const QString& why);
    bool isSetAside(std::size_t mirror) const { return m_mirrors[mirror].setAside; }
    // Bytes per second of its transfers (a running mean); 0 until one ended.
    double throughput(std::size_t mirror) const { return m_mirrors[mirror].bytesPerSecond; }

private:
    struct TMirror
    {
        QUrl base;
        QString basePath;
        int active = 0;
        int failuresInARow = 0;
        bool setAside = false;
        double bytesPerSecond = 0.0;
    };

    void countFailure(std::size_t mirror, const QString& why);

    QUrl m_origin;
    QString m_originPath;
    std::vector<TMirror> m_mirrors;
    std::size_t m_setAside = 0;
};

} // namespace shared
