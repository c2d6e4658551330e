#pragma once

#include <QNetworkRequest>
#include <QObject>

#include <memory>

class QAbstractNetworkCache;
#include <QAuthenticator>
class QNetworkAccessManager;
class QNetworkReply;

namespace shared {

class QNetworkReplyWrapper;

// The application's one QNetworkAccessManager behind virtual functions, so the
// download pool can be tested with fakes.
class QNetworkAccessManagerWrapper : public QObject
{
    Q_OBJECT
public:
    explicit QNetworkAccessManagerWrapper(std::shared_ptr<QNetworkAccessManager> manager);

    // Starts the GET; the returned wrapper belongs to the new reply.
    virtual QNetworkReplyWrapper* get(const QNetworkRequest& request);
    virtual void setCache(QAbstractNetworkCache* cache);
    virtual void setRedirectPolicy(QNetworkRequest::RedirectPolicy policy);

    // Identity of the wrapped manager, for log lines only.
    const void* DebugId() const { return m_pManager.get(); }

signals:
    void authenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);

private:
    std::shared_ptr<QNetworkAccessManager> m_pManager;
};

} // namespace shared
