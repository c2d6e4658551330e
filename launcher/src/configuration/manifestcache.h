#pragma once

#include "shared/downloadpool.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace korvane::launcher {

class TLauncherFilesystemHelper;

// The manifests received at earlier starts, each with what its server said
// about its version (ETag, Last-Modified), so that a start asks for a manifest
// only when it changed. One folder holds three files per manifest URL: the
// manifest as received (decoded), its signature, and a small record with the
// URL, the validators and the manifest's size and SHA-256. The record is
// written last and vouches for the manifest: one whose size or SHA-256 differs
// from its record (a write cut short, a change on disk) is not held.
//
// URLs are taken without the "nocache" query item, which changes at each start.
// Failures to write are logged and otherwise ignored: without a held copy the
// manifest is fetched whole, as before.
class TManifestCache
{
public:
    struct TRecord
    {
        shared::THttpValidators validators;
        QByteArray sha256; // raw bytes
        qint64 size = 0;
    };

    struct THeldManifest
    {
        QByteArray data;
        QByteArray signature; // empty when it came without one
    };

    TManifestCache(std::shared_ptr<TLauncherFilesystemHelper> filesystemHelper, QString folder);

    // What is recorded for url, without reading the manifest itself; nothing
    // when no usable record is there.
    std::optional<TRecord> record(const QUrl& url) const;
    // The held manifest of url when its record vouches for it and it is a
    // regular file of at most maxBytes; otherwise nothing, with the reason.
    std::optional<THeldManifest> load(const QUrl& url, qint64 maxBytes, QString* reason) const;
    // Replaces what is held for url.
    void store(const QUrl& url, const QByteArray& data, const QByteArray& signature,
               const shared::THttpValidators& validators) const;
    void remove(const QUrl& url) const;

    // url without its "nocache" query items.
    static QUrl keyUrl(const QUrl& url);

private:
    QString basePath(const QUrl& url) const;
    void removeFiles(const QString& base) const;

    std::shared_ptr<TLauncherFilesystemHelper> m_pFilesystemHelper;
    QString m_folder;
};

} // namespace korvane::launcher
