/*
 * Keeps manifests received at earlier starts so that a later start can ask its server whether they
 * changed. Each URL maps to a base path named from a hash of its key URL, with the "nocache" items
 * dropped. store writes the manifest, its optional signature and then a JSON record; record reads
 * that record back alone; load hands out the manifest only when its size and SHA-256 match the
 * record. All file access goes through the filesystem helper; store and remove log their failures
 * instead of throwing them.
 */
#include "configuration/manifestcache.h"

#include "configuration/configurationlog.h"
#include "configuration/launcherfilesystemhelper.h"
#include "shared/releasesignature.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <stdexcept>

namespace korvane::launcher {

namespace {

const QString RECORD_SUFFIX = QStringLiteral(".record");
const QString MANIFEST_SUFFIX = QStringLiteral(".json");
// A record is a few hundred bytes; anything larger is not one of ours.
constexpr qint64 MAX_RECORD_BYTES = 64 * 1024;

// Fully encoded key text, the same form that is hashed, stored in the record and compared with it.
QString urlText(const QUrl& url)
{
    return TManifestCache::keyUrl(url).toString(QUrl::FullyEncoded);
}

} // namespace

TManifestCache::TManifestCache(std::shared_ptr<TLauncherFilesystemHelper> filesystemHelper, QString folder)
    : m_pFilesystemHelper(std::move(filesystemHelper)),
      m_folder(std::move(folder))
{ }

QUrl TManifestCache::keyUrl(const QUrl& url)
{
    if (!url.hasQuery()) {
        return url;
    }
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("nocache"));
    QUrl key = url;
    // When "nocache" was the only item, the query is cleared entirely, so "a?nocache=1" and "a"
    // give the same key.
    if (query.isEmpty()) {
        key.setQuery(QString());
    } else {
        key.setQuery(query);
    }
    return key;
}

QString TManifestCache::basePath(const QUrl& url) const
{
    // The first 32 hex digits are the first 16 bytes of the digest; two URLs sharing a name are
    // told apart by the URL in the record.
    const QByteArray digest = QCryptographicHash::hash(urlText(url).toUtf8(), QCryptographicHash::Sha256);
    return m_folder + QLatin1Char('/') + QString::fromLatin1(digest.toHex().left(32));
}

std::optional<TManifestCache::TRecord> TManifestCache::record(const QUrl& url) const
{
    QString refusal;
    QByteArray text;
    try {
        text =
            m_pFilesystemHelper->loadRegularFileIfExisting(basePath(url) + RECORD_SUFFIX, MAX_RECORD_BYTES, &refusal);
    } catch (const std::runtime_error&) {
        // A read that throws counts as no record, not as an error for the caller.
        return std::nullopt; // unreadable: nothing held
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    // Another URL with the same file name (or a record not of ours) holds nothing for this one.
    if (object.value(QStringLiteral("url")).toString() != urlText(url)) {
        return std::nullopt;
    }
    TRecord result;
    result.validators.entityTag = object.value(QStringLiteral("etag")).toString().toLatin1();
    result.validators.lastModified = object.value(QStringLiteral("lastmodified")).toString().toLatin1();
    result.sha256 = QByteArray::fromHex(object.value(QStringLiteral("sha256")).toString().toLatin1());
    result.size = object.value(QStringLiteral("size")).toInteger(-1);
    // A SHA-256 is 32 raw bytes; text that is not hex decodes to another length, and a missing
    // size reads as -1, so both are refused.
    if (result.sha256.size() != 32 || result.size < 0) {
        return std::nullopt;
    }
    return result;
}

std::optional<TManifestCache::THeldManifest> TManifestCache::load(const QUrl& url, qint64 maxBytes,
                                                                  QString* reason) const
{
    const std::optional<TRecord> recorded = record(url);
    // reason must point to a string: every refusal writes it.
    if (!recorded) {
        *reason = QStringLiteral("no copy is held");
        return std::nullopt;
    }
    // Checked from the record before any read, so an oversized copy is never loaded.
    if (recorded->size > maxBytes) {
        *reason = QStringLiteral("the copy held is larger than a manifest may be");
        return std::nullopt;
    }
    const QString base = basePath(url);
    QString refusal;
    THeldManifest held;
    try {
        held.data = m_pFilesystemHelper->loadRegularFileIfExisting(base + MANIFEST_SUFFIX, maxBytes, &refusal);
        // The signature is read without a refusal text; an empty result means the manifest came
        // without one.
        held.signature = m_pFilesystemHelper->loadRegularFileIfExisting(
            shared::TReleaseVerifier::signaturePath(base + MANIFEST_SUFFIX),
            shared::TReleaseVerifier::MAX_SIGNATURE_FILE_BYTES);
    } catch (const std::runtime_error& error) {
        *reason = QStringLiteral("the copy held cannot be read: ") + QString::fromUtf8(error.what());
        return std::nullopt;
    }
    // Only the manifest's read fills refusal.
    if (!refusal.isEmpty()) {
        *reason = QStringLiteral("the copy held ") + refusal;
        return std::nullopt;
    }
    // Size first, then the hash: a copy cut short or changed on disk is not handed out.
    if (held.data.size() != recorded->size ||
        QCryptographicHash::hash(held.data, QCryptographicHash::Sha256) != recorded->sha256) {
        *reason = QStringLiteral("the copy held is not the one recorded");
        return std::nullopt;
    }
    return held;
}

void TManifestCache::store(const QUrl& url, const QByteArray& data, const QByteArray& signature,
                           const shared::THttpValidators& validators) const
{
    const QString base = basePath(url);
    try {
        // The old record goes first: until the new one is written, nothing is held.
        removeFiles(base);
        // Without an ETag or Last-Modified there is nothing to ask the server with, so nothing is
        // kept.
        if (validators.isEmpty()) {
            return; // nothing to ask the server with
        }
        m_pFilesystemHelper->writeBinaryFileWithPath(base + MANIFEST_SUFFIX, data);
        if (!signature.isEmpty()) {
            m_pFilesystemHelper->writeBinaryFileWithPath(
                shared::TReleaseVerifier::signaturePath(base + MANIFEST_SUFFIX), signature);
        }
        const QJsonObject object{
            {QStringLiteral("url"), urlText(url)},
            {QStringLiteral("etag"), QString::fromLatin1(validators.entityTag)},
            {QStringLiteral("lastmodified"), QString::fromLatin1(validators.lastModified)},
            {QStringLiteral("size"), qint64(data.size())},
            {QStringLiteral("sha256"),
             QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex())},
        };
        // Written last: a store cut off before this line leaves files without a record, which
        // record() and load() report as nothing held.
        m_pFilesystemHelper->writeBinaryFileWithPath(base + RECORD_SUFFIX, QJsonDocument(object).toJson());
    } catch (const std::runtime_error& error) {
        qCWarning(lcConfiguration).noquote() << "Could not keep the manifest" << url.toString()
                                             << "for the next start:" << QString::fromUtf8(error.what());
    }
}

void TManifestCache::remove(const QUrl& url) const
{
    try {
        removeFiles(basePath(url));
    } catch (const std::runtime_error& error) {
        qCWarning(lcConfiguration).noquote()
            << "Could not drop the held manifest" << url.toString() << ":" << QString::fromUtf8(error.what());
    }
}

void TManifestCache::removeFiles(const QString& base) const
{
    // Removed, never written through: a link or special file in their place goes too.
    for (const QString& path : {base + RECORD_SUFFIX, base + MANIFEST_SUFFIX,
                                shared::TReleaseVerifier::signaturePath(base + MANIFEST_SUFFIX)}) {
        // A path that is missing is ignored; one that cannot be deleted throws to store or remove.
        m_pFilesystemHelper->removeFileOrDirectory(path);
    }
}

} // namespace korvane::launcher
