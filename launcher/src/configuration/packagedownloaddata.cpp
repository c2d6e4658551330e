/*
 * Collects the two manifests of one build as they download, filed by the URL each came from, and
 * turns them into a manifest reader for the build once all have arrived. A finished download is
 * matched with containsUrl, checked against the digest from pinnedDigestForUrl, then stored with
 * setJsonDataForUrl and setSignatureForUrl in the package or the asset slot.
 * constructPackageConfigurationReader comes last: it refuses until allDataAvailable holds, and it
 * hands a reader to the build only when the manifests could be read.
 */
#include "configuration/packagedownloaddata.h"

#include "configuration/packagebuild.h"
#include "configuration/packageconfigurationreader.h"

#include <memory>

namespace korvane::launcher {

TPackageUrls::TPackageUrls(const QUrl& packageUrl, const QUrl& assetsUrl, const QUrl& packageBaseUrl,
                           const QUrl& assetsBaseUrl)
    : m_packageUrl(packageUrl),
      m_assetsUrl(assetsUrl),
      m_packageBaseUrl(packageBaseUrl),
      m_assetsBaseUrl(assetsBaseUrl)
{ }

bool TPackageUrls::containsUrl(const QUrl& url) const
{
    // A build without asset manifest has an empty asset URL; an empty URL reported
    // by someone else's download must not match it.
    return !url.isEmpty() && (url == m_packageUrl || url == m_assetsUrl);
}

TPackageDownloadData::TPackageDownloadData(TPackageBuild* build, TPackageUrls urls)
    : m_pBuild(build),
      m_urls(std::move(urls))
{ }

bool TPackageDownloadData::containsUrl(const QUrl& url) const
{
    return m_urls.containsUrl(url);
}

QByteArray TPackageDownloadData::pinnedDigestForUrl(const QUrl& url) const
{
    if (m_pBuild == nullptr || url.isEmpty()) {
        return {};
    }
    // The package URL is tested first, so were both URLs equal, the package digest would be the
    // one returned.
    if (url == m_urls.packageUrl()) {
        return m_pBuild->packageDigest();
    }
    if (url == m_urls.assetsUrl()) {
        return m_pBuild->assetsDigest();
    }
    return {};
}

void TPackageDownloadData::setJsonDataForUrl(const QUrl& url, QByteArray data)
{
    if (url.isEmpty()) {
        return;
    }
    if (url == m_urls.packageUrl()) {
        m_packageJsonData = std::move(data);
    } else if (url == m_urls.assetsUrl()) {
        m_assetJsonData = std::move(data);
    }
}

bool TPackageDownloadData::allDataAvailable() const
{
    // An invalid asset URL means the build has no asset manifest, so no data is awaited for it;
    // empty data counts as not yet arrived.
    if (m_urls.packageUrl().isValid() && m_packageJsonData.isEmpty()) {
        return false;
    }
    if (m_urls.assetsUrl().isValid() && m_assetJsonData.isEmpty()) {
        return false;
    }
    return true;
}

void TPackageDownloadData::setSignatureForUrl(const QUrl& url, const QByteArray& signature)
{
    if (url == m_urls.packageUrl()) {
        m_packageSignature = signature;
    } else if (url == m_urls.assetsUrl()) {
        m_assetSignature = signature;
    }
}

bool TPackageDownloadData::constructPackageConfigurationReader()
{
    if (!allDataAvailable() || m_pBuild == nullptr) {
        return false;
    }
    const QUrl packageBase = m_urls.packageBaseUrl().isValid() ? m_urls.packageBaseUrl()
                                                               : m_urls.packageUrl().adjusted(QUrl::RemoveFilename);
    const QUrl assetsBase =
        m_urls.assetsBaseUrl().isValid() ? m_urls.assetsBaseUrl() : m_urls.assetsUrl().adjusted(QUrl::RemoveFilename);
    auto reader =
        std::make_unique<TPackageConfigurationReader>(m_packageJsonData, m_assetJsonData, packageBase, assetsBase);
    if (!reader->initializedSuccessfully()) {
        // An empty manifest in its place would describe a package without files:
        // installing it would report success with nothing installed, and updating
        // to it would remove every installed file.
        return false;
    }
    // Signatures are attached only after the check, as a rejected reader is dropped here.
    reader->setSignatures(m_packageSignature, m_assetSignature);
    // The build takes ownership of the reader.
    m_pBuild->setPackageConfiguration(std::move(reader));
    return true;
}

} // namespace korvane::launcher
