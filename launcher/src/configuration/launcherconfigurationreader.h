#pragma once

#include "configuration/launcherconfigurationexception.h"
#include "configuration/package.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace korvane::launcher {

// The launcher configuration document: the launcher's own package, the client
// packages with their builds and maintenance windows, and the service endpoints.
// Read leniently; only bytes that are not JSON are refused.
class TLauncherConfigurationReader
{
public:
    // Every package costs a manifest download, its manifest in memory and a scan;
    // a catalogue beyond these is no real one. The game has a handful of
    // packages, each with a build per system and architecture.
    static constexpr qsizetype MAX_PACKAGES = 1000;
    static constexpr qsizetype MAX_BUILDS_PER_PACKAGE = 64;

    // baseUrl is the directory the document was fetched from; relative build URLs
    // resolve against it. Throws TLauncherConfigurationException for non-JSON,
    // TLauncherConfigurationTooLargeException beyond the limits above (nothing
    // of the catalogue is built then).
    TLauncherConfigurationReader(const QByteArray& jsonData, const QUrl& baseUrl);

    // Empty when the document names no launcher package.
    std::shared_ptr<TPackage> launcherPackage() const { return m_launcherPackage; }
    // The client packages in document order.
    const TPackageVector& packages() const { return m_packages; }
    // The client packages that have a manifest for this machine (so none until the
    // manifests are attached), in document order.
    TPackageVector packagesFilteredByLocalArchitectureAndOS() const;
    // The first client package whose manifest for this machine has exactly these
    // versions, or empty.
    std::shared_ptr<TPackage> packageMatchingLocalArchitectureOsAndVersion(const QString& packageVersion,
                                                                           const QString& assetVersion) const;

    const QUrl& hardwareSurveyUrl() const { return m_hardwareSurveyUrl; }
    const QUrl& hintsUrl() const { return m_hintsUrl; }
    const QUrl& funnelUrl() const { return m_funnelUrl; }
    // The document as received, for the backup copy.
    const QByteArray& rawJsonData() const { return m_rawJsonData; }
    bool preventDefaultAutostart() const { return m_preventDefaultAutostart; }
    bool showPackageNames() const { return m_showPackageNames; }
    // Publish counter of signed releases, 0 when absent; refuses rollbacks.
    qint64 serial() const { return m_serial; }
    // When a signed document stops being valid (invalid: never). A launcher that
    // checks signatures refuses it afterwards, so a server frozen on an old
    // release cannot keep players from learning of a newer one for ever.
    const QDateTime& expires() const { return m_expires; }
    // Whether the document is an object naming a launcher package or a list of
    // client packages. A server's error page in JSON (an array, or an object of
    // other members) parses, yet describes nothing the launcher could act on.
    bool hasCatalogue() const { return m_hasCatalogue; }
    // Puts the client package of the same name as the given one (from another
    // channel's document) in its place; false when there is none. The new
    // package must not be shared yet; it takes the replaced one's identifier.
    bool replacePackageFromChannel(const QJsonObject& package, const QUrl& channelBaseUrl);

private:
    static void refuseOversizedCatalogue(const QJsonObject& root);
    void parseRootNode(const QJsonObject& root);
    void parseLauncherPackage(const QJsonObject& root);
    void parsePackages(const QJsonObject& root);
    void applyDocumentMirrors(const QJsonObject& root);

    QUrl m_baseUrl;
    QByteArray m_rawJsonData;
    std::shared_ptr<TPackage> m_launcherPackage;
    TPackageVector m_packages;
    QUrl m_hardwareSurveyUrl;
    QUrl m_hintsUrl;
    QUrl m_funnelUrl;
    bool m_preventDefaultAutostart = false;
    bool m_showPackageNames = false;
    qint64 m_serial = 0;
    QDateTime m_expires;
    bool m_hasCatalogue = false;
};

} // namespace korvane::launcher
