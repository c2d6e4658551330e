/*
 * Serves a text browser's document resources from one cache. http and https addresses are queued
 * on the shared download pool and answered with a placeholder, compiled-in resources are read
 * directly, and anything else stays empty. When the pool delivers an address that is in the cache,
 * the bytes replace the placeholder and the document is built again from its own HTML. The size
 * hints follow the laid-out document's size.
 */
#include "widgets/qtextbrowserwithnetwork.h"

#include "shared/downloadpool.h"
#include "shared/networkerrorname.h"

#include <QDebug>
#include <QImage>
#include <QTextDocument>

#include <cmath>

namespace shared {

namespace {

// Used as the source file name of the download-failure warning.
const char* const LOG_FILE = "launcher/src/shared/qtextbrowserwithnetwork";
// Side in pixels of the transparent image shown while a remote image is still on its way.
constexpr int PLACEHOLDER_SIZE = 32;

bool isNetworkScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Server text may name local files as images; only what is compiled into the
// launcher is read from here.
bool isCompiledInResource(const QUrl& url)
{
    if (url.scheme() == QLatin1String("qrc")) {
        return true;
    }
    // Also accepts Qt's resource form without a scheme, such as :/images/logo.png; plain relative
    // or absolute paths have no leading colon and are refused.
    return url.scheme().isEmpty() && url.path().startsWith(QLatin1Char(':'));
}

QImage transparentPlaceholder()
{
    QImage image(PLACEHOLDER_SIZE, PLACEHOLDER_SIZE, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

QTextBrowserWithNetwork::QTextBrowserWithNetwork(const std::shared_ptr<TDownloadPool>& downloadPool, int retries,
                                                 TMilliseconds timeout, QWidget* parent)
    : QTextBrowser(parent),
      m_pDownloadPool(downloadPool),
      m_retries(retries),
      m_timeout(timeout)
{
    connect(m_pDownloadPool.get(), &TDownloadPool::success, this, &QTextBrowserWithNetwork::onDownloadFinished);
    connect(m_pDownloadPool.get(), &TDownloadPool::failed, this, &QTextBrowserWithNetwork::onDownloadFailed);
}

QVariant QTextBrowserWithNetwork::loadResource(int type, const QUrl& name)
{
    // Each address is resolved only once; later requests, including those made after a download
    // arrived, are answered from the cache.
    const auto cached = m_resourceCache.find(name);
    if (cached != m_resourceCache.end()) {
        return cached->second;
    }
    QVariant resource;
    if (isNetworkScheme(name.scheme())) {
        m_pDownloadPool->Submit(name, m_retries, m_timeout);
        resource = type == QTextDocument::ImageResource ? QVariant(transparentPlaceholder()) : QVariant(type);
    } else if (isCompiledInResource(name)) {
        resource = QTextBrowser::loadResource(type, name);
    }
    // Refused addresses are cached as an empty QVariant too, so they are not examined again.
    m_resourceCache[name] = resource;
    return resource;
}

void QTextBrowserWithNetwork::onDownloadFinished(const QUrl& url, const QByteArray& content)
{
    // The pool serves everybody; only resources this browser asked for count.
    const auto cached = m_resourceCache.find(url);
    if (cached == m_resourceCache.end()) {
        return;
    }
    // Re-setting the document's own HTML makes it ask loadResource again, which now finds the
    // downloaded bytes in the cache.
    cached->second = content;
    setHtml(toHtml());
    // The real image can change the document's size, so the layout is asked for new size hints.
    updateGeometry();
}

void QTextBrowserWithNetwork::onDownloadFailed(const QUrl& url, QNetworkReply::NetworkError error,
                                               const QString& errorString)
{
    // Failures of downloads that other users of the pool started are ignored; for this browser's
    // own failures the placeholder stays in the cache.
    if (m_resourceCache.find(url) == m_resourceCache.end()) {
        return;
    }
    QMessageLogger(LOG_FILE, __LINE__, nullptr, "default").warning().noquote()
        << "Download failed:" << url.toString() << networkErrorName(error) << errorString;
}

int QTextBrowserWithNetwork::heightForWidth(int /*width*/) const
{
    // The width is ignored: the height is the document's current laid-out height, rounded to whole
    // pixels.
    return static_cast<int>(std::lround(document()->size().height()));
}

QSize QTextBrowserWithNetwork::sizeHint() const
{
    const QSizeF size = document()->size();
    return QSize(static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height())));
}

} // namespace shared
