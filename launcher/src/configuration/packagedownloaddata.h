#pragma once

#include <QByteArray>
#include <QUrl>

namespace korvane::launcher {

class TPackageBuild;

// Where the two manifests of one build are fetched from, and the bases their
// relative entries resolve against (empty: the manifest's own folder).
class TPackageUrls
{
public:
    TPackageUrls() = default;
    TPackageUrls(const QUrl& packageUrl, const QUrl& assetsUrl, const QUrl& packageBaseUrl = QUrl(),
                 const QUrl& assetsBaseUrl = QUrl());

    const QUrl& packageUrl() const { return m_packageUrl; }
    // Invalid when the build has no asset manifest.
    const QUrl& assetsUrl() const { return m_assetsUrl; }
    const QUrl& packageBaseUrl() const { return m_packageBaseUrl; }
    const QUrl& assetsBaseUrl() const { return m_assetsBaseUrl; }

    bool containsUrl(const QUrl& url) const;

private:
    QUrl m_packageUrl;
    QUrl m_assetsUrl;
    QUrl m_packageBaseUrl;
    QUrl m_assetsBaseUrl;
};

// The manifests of one build while they are being downloaded.
class TPackageDownloadData
{
public:
    TPackageDownloadData(TPackageBuild* build, TPackageUrls urls);

    TPackageBuild* build() const { return m_pBuild; }
    const TPackageUrls& urls() const { return m_urls; }

    bool containsUrl(const QUrl& url) const;
    // The digest the configuration pins for the manifest fetched from url (empty
    // when it pins none).
    QByteArray pinnedDigestForUrl(const QUrl& url) const;
    // Stores data in the slot fetched from url; other URLs are ignored.
    void setJsonDataForUrl(const QUrl& url, QByteArray data);
    // The verified signature of the manifest fetched from url, handed on to the
    // reader so that it is kept beside the installed copy.
    void setSignatureForUrl(const QUrl& url, const QByteArray& signature);
    // Every manifest the build names has arrived.
    bool allDataAvailable() const;
    // Once everything has arrived, attaches a manifest reader built from it to the
    // build, when the manifests could be read; returns whether they could.
    bool constructPackageConfigurationReader();

private:
    TPackageBuild* m_pBuild = nullptr;
    TPackageUrls m_urls;
    QByteArray m_packageJsonData;
    QByteArray m_assetJsonData;
    QByteArray m_packageSignature;
    QByteArray m_assetSignature;
};

} // namespace korvane::launcher
