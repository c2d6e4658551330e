#pragma once

#include "shared/milliseconds.h"

#include <QNetworkReply>
#include <QTextBrowser>
#include <QUrl>
#include <QVariant>

#include <map>
#include <memory>

namespace shared {

class TDownloadPool;

// A text browser that fetches the remote resources of its document (hint images)
// through the download pool. Until a resource arrives a placeholder stands in;
// each arrival lays the document out again. Besides the network it reads only
// the launcher's compiled-in resources, never local files.
class QTextBrowserWithNetwork : public QTextBrowser
{
    Q_OBJECT
public:
    QTextBrowserWithNetwork(const std::shared_ptr<TDownloadPool>& downloadPool, int retries, TMilliseconds timeout,
                            QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

public slots:
    void onDownloadFinished(const QUrl& url, const QByteArray& content);
    void onDownloadFailed(const QUrl& url, QNetworkReply::NetworkError error, const QString& errorString);

private:
    struct TUrlLess
    {
        bool operator()(const QUrl& left, const QUrl& right) const { return left < right; }
    };

    std::shared_ptr<TDownloadPool> m_pDownloadPool;
    int m_retries;
    TMilliseconds m_timeout;
    std::map<QUrl, QVariant, TUrlLess> m_resourceCache;
};

} // namespace shared
