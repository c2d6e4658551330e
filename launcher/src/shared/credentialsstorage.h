#pragma once

#include <QString>

class QAuthenticator;
class QNetworkReply;

namespace shared {

// Keychain access for HTTP credentials. No platform the launcher ships on has
// it, so every operation but the support query refuses with std::logic_error.
class TCredentialsStorage
{
public:
    static bool isSupportedOnPlatform();

    static bool retrieveCredentials(const QString& host, QAuthenticator* authenticator);
    static bool promptForCredentials(const QString& host, QAuthenticator* authenticator);
    static void storeCredentials(const QString& host, const QAuthenticator& authenticator);
    static void removeCredentials(const QString& host);
};

// Answers authentication challenges of a network access manager. Challenges are
// deliberately left unanswered: the transfer then ends with Qt's error.
class TNetworkAccessManagerAuthenticationHandler
{
public:
    void onAuthenticationRequired(const QNetworkReply* reply, QAuthenticator* authenticator);
};

} // namespace shared
