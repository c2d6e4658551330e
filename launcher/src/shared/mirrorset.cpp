#include "shared/mirrorset.h"

#include "shared/sharedlog.h"

#include <QDebug>

#include <algorithm>

namespace shared {

namespace {

QString folderPath(const QUrl& url)
{
    QString path = url.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    return path;
}

int effectivePort(const QUrl& url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

TMirrorSet::TMirrorSet(const QUrl& origin, const std::vector<QUrl>& mirrors)
    : m_origin(origin),
      m_originPath(folderPath(origin))
{
    for (const QUrl& base : mirrors) {
        if (m_mirrors.size() == MAX_MIRRORS) {
            qCWarning(lcShared).noquote()
                << "Using only the first" << MAX_MIRRORS << "of" << mirrors.size() << "mirrors";
            break;
        }
        TMirror mirror;
        mirror.base = base;
        mirror.basePath = folderPath(base);
        m_mirrors.push_back(mirror);
    }
}

bool TMirrorSet::covers(const QUrl& url) const
{
    return !m_mirrors.empty() && url.scheme() == m_origin.scheme() && url.host() == m_origin.host() &&
        effectivePort(url) == effectivePort(m_origin) && url.path(QUrl::FullyEncoded).startsWith(m_originPath);
}

QUrl TMirrorSet::locate(const QUrl& url, std::size_t mirror) const
{
    const TMirror& target = m_mirrors[mirror];
    QUrl located = target.base;
    located.setPath(target.basePath + url.path(QUrl::FullyEncoded).mid(m_originPath.size()), QUrl::TolerantMode);
    if (url.hasQuery()) {
        located.setQuery(url.query(QUrl::FullyEncoded), QUrl::TolerantMode);
    } else {
        located.setQuery(QString());
    }
    located.setFragment(QString());
    return located;
}

std::size_t TMirrorSet::choose(TTried tried, int maxActive) const
{
    const bool everyMirrorSetAside = m_setAside == m_mirrors.size();
    double fastest = 0.0;
    for (const TMirror& mirror : m_mirrors) {
        fastest = std::max(fastest, mirror.bytesPerSecond);
    }
    // A mirror not measured yet counts as fast as the fastest, so it gets its
    // share and is measured.
    const double unmeasured = fastest > 0.0 ? fastest : 1.0;
    const auto best = [&](bool withRoomOnly) {
        std::size_t chosen = NONE;
        double chosenScore = 0.0;
        for (std::size_t i = 0; i < m_mirrors.size(); ++i) {
            const TMirror& mirror = m_mirrors[i];
            if ((tried & bit(i)) != 0 || (mirror.setAside && !everyMirrorSetAside) ||
                (withRoomOnly && mirror.active >= maxActive)) {
                continue;
            }
            // Never counted slower than a fraction of the fastest: a mirror whose
            // one slow transfer (a busy moment) put it far behind would otherwise
            // get no transfer again and never be measured anew.
            const double rate =
                mirror.bytesPerSecond > 0.0 ? std::max(mirror.bytesPerSecond, fastest / MAX_SPEED_RATIO) : unmeasured;
            const double score = static_cast<double>(mirror.active + 1) / rate;
            // Ties go to the mirror listed first.
            if (chosen == NONE || score < chosenScore) {
                chosen = i;
                chosenScore = score;
            }
        }
        return chosen;
    };
    const std::size_t withRoom = best(true);
    return withRoom != NONE ? withRoom : best(false);
}

void TMirrorSet::attemptStarted(std::size_t mirror)
{
    ++m_mirrors[mirror].active;
}

void TMirrorSet::attemptSucceeded(std::size_t mirror, qint64 bytes, qint64 elapsedMs)
{
    TMirror& target = m_mirrors[mirror];
    target.active = std::max(0, target.active - 1);
    const double sample = static_cast<double>(bytes) * 1000.0 / static_cast<double>(std::max<qint64>(elapsedMs, 1));
    target.bytesPerSecond = target.bytesPerSecond > 0.0 ? 0.7 * target.bytesPerSecond + 0.3 * sample : sample;
}

void TMirrorSet::bodyAccepted(std::size_t mirror)
{
    m_mirrors[mirror].failuresInARow = 0;
}

void TMirrorSet::attemptFailed(std::size_t mirror, const QString& why)
{
    TMirror& target = m_mirrors[mirror];
    target.active = std::max(0, target.active - 1);
    countFailure(mirror, why);
}

void TMirrorSet::servedCorrupt(std::size_t mirror, const QString& why)
{
    countFailure(mirror, why);
}

void TMirrorSet::countFailure(std::size_t mirror, const QString& why)
{
    TMirror& target = m_mirrors[mirror];
    ++target.failuresInARow;
    if (target.setAside || target.failuresInARow < FAILURES_BEFORE_SET_ASIDE) {
        return;
    }
    target.setAside = true;
    ++m_setAside;
    qCWarning(lcShared).noquote() << "Setting the mirror" << target.base.toString()
                                  << "aside for the rest of this run after" << target.failuresInARow
                                  << "failed transfers in a row; the last:" << why;
}

} // namespace shared
