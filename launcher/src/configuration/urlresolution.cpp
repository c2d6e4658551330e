#include "configuration/urlresolution.h"

namespace korvane::launcher {

QUrl resolveAgainstBaseUrl(const QUrl& baseUrl, const QString& urlText)
{
    const QUrl url(urlText, QUrl::TolerantMode);
    if (!url.isRelative()) {
        return url;
    }

    // Work on the encoded forms so percent-escapes pass through untouched.
    const QString basePath = baseUrl.path(QUrl::FullyEncoded);
    const QString relativePath = url.path(QUrl::FullyEncoded);
    QString path = basePath;
    if (!basePath.endsWith(QLatin1Char('/')) && !relativePath.startsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    path += relativePath;

    QUrl resolved = baseUrl;
    resolved.setPath(path, QUrl::TolerantMode);
    resolved.setQuery(QString());
    return resolved;
}

} // namespace korvane::launcher
