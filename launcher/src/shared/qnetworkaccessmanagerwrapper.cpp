/*
 * Forwards requests, the cache and the redirect policy to a shared QNetworkAccessManager and
 * relays its authenticationRequired signal. With a null manager every call does nothing and get
 * returns null.
 */
#include "qnetworkaccessmanagerwrapper.h"

#include "shared/qnetworkreplywrapper.h"

#include <QNetworkAccessManager>

namespace shared {

QNetworkAccessManagerWrapper::QNetworkAccessManagerWrapper(std::shared_ptr<QNetworkAccessManager> manager)
    : m_pManager(std::move(manager))
{
    if (m_pManager) {
        connect(m_pManager.get(), &QNetworkAccessManager::authenticationRequired, this,
                &QNetworkAccessManagerWrapper::authenticationRequired);
    }
}

QNetworkReplyWrapper* QNetworkAccessManagerWrapper::get(const QNetworkRequest& request)
{
    if (!m_pManager) {
        return nullptr;
    }
    // The new wrapper is a child of the reply, so deleting the reply frees it too.
    return new QNetworkReplyWrapper(m_pManager->get(request));
}

void QNetworkAccessManagerWrapper::setCache(QAbstractNetworkCache* cache)
{
    if (m_pManager) {
        m_pManager->setCache(cache);
    }
}

void QNetworkAccessManagerWrapper::setRedirectPolicy(QNetworkRequest::RedirectPolicy policy)
{
    if (m_pManager) {
        m_pManager->setRedirectPolicy(policy);
    }
}

} // namespace shared
