#include "configuration/urlresolution.h"

#include "configuration/configurationlog.h"
#include "shared/launcherutils.h"

#include <QDebug>

namespace korvane::launcher {

namespace {

QUrl resolve(const QUrl& baseUrl, const QString& urlText)
{
    const QUrl url(urlText, QUrl::TolerantMode);
    if (!url.isRelative()) {
        return url;
    }

    // Work on the encoded forms so percent-escapes pass through untouched.
    const QString basePath = baseUrl.path(QUrl::FullyEncoded);
    const QString relativePath = url.path(QUrl::FullyEncoded);
    const bool separator = !basePath.endsWith(QLatin1Char('/')) && !relativePath.startsWith(QLatin1Char('/'));
    // Sized exactly: a manifest names one URL per chunk, and the resolved
    // path is what the model keeps of each.
    QString path;
    path.reserve(basePath.size() + (separator ? 1 : 0) + relativePath.size());
    path += basePath;
    if (separator) {
        path += QLatin1Char('/');
    }
    path += relativePath;

    QUrl resolved = baseUrl;
    resolved.setPath(path, QUrl::TolerantMode);
    // The query is part of what the relative URL names (a server may tell its
    // chunks apart by it alone); only the base's own query stays behind.
    if (url.hasQuery()) {
        resolved.setQuery(url.query(QUrl::FullyEncoded), QUrl::TolerantMode);
    } else {
        resolved.setQuery(QString());
    }
    return resolved;
}

} // namespace

bool isResolvedUrlAllowedFrom(const QUrl& baseUrl, const QUrl& resolved)
{
    return !shared::TLauncherUtils::isFetchableUrl(baseUrl) || shared::TLauncherUtils::isFetchableUrl(resolved);
}

bool isUrlAllowedFrom(const QUrl& baseUrl, const QString& urlText)
{
    return isResolvedUrlAllowedFrom(baseUrl, resolve(baseUrl, urlText));
}

QUrl resolveRelativeTo(const QUrl& baseUrl, const QString& urlText)
{
    return resolve(baseUrl, urlText);
}

void warnAboutRefusedUrl(const QUrl& baseUrl, const QString& urlText)
{
    qCWarning(lcConfiguration).noquote() << "Ignoring the URL" << urlText << "named by" << baseUrl.toString()
                                         << "- only http and https URLs are fetched";
}

QUrl resolveAgainstBaseUrl(const QUrl& baseUrl, const QString& urlText)
{
    // Resolved once: a manifest names one URL per chunk.
    const QUrl resolved = resolve(baseUrl, urlText);
    if (!isResolvedUrlAllowedFrom(baseUrl, resolved)) {
        warnAboutRefusedUrl(baseUrl, urlText);
        return QUrl();
    }
    return resolved;
}

} // namespace korvane::launcher
