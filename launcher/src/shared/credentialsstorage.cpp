/*
 * Stands in for a platform credential store where none is available: the support query answers
 * false, the four storage calls throw std::logic_error, and the pool's challenge handler answers
 * nothing.
 */
#include "credentialsstorage.h"

#include <stdexcept>

namespace shared {

bool TCredentialsStorage::isSupportedOnPlatform()
{
    // TDownloadPool connects authenticationRequired only when this returns true, so with false it
    // never routes challenges here.
    return false;
}

bool TCredentialsStorage::retrieveCredentials(const QString&, QAuthenticator*)
{
    throw std::logic_error("not implemented");
}

bool TCredentialsStorage::promptForCredentials(const QString&, QAuthenticator*)
{
    throw std::logic_error("not implemented");
}

void TCredentialsStorage::storeCredentials(const QString&, const QAuthenticator&)
{
    throw std::logic_error("not implemented");
}

void TCredentialsStorage::removeCredentials(const QString&)
{
    throw std::logic_error("not implemented");
}

void TNetworkAccessManagerAuthenticationHandler::onAuthenticationRequired(const QNetworkReply*, QAuthenticator*) { }

} // namespace shared
