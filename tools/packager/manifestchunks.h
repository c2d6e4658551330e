#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace korvane::packaging {

// A chunk a manifest names: its URL as written (relative URLs are relative to
// the manifest's folder) and the size of the stored bytes.
struct TChunkReference
{
    QString url;
    qint64 packedSize = 0;
};

// Every distinct chunk a package or asset manifest names, in the order of first
// mention. Throws TPackagingError when the bytes are not a manifest.
std::vector<TChunkReference> chunksNamedBy(const QByteArray& manifest, const QString& where);

// Whether a JSON document is a package or asset manifest (it has files or
// chunks) rather than a configuration document or anything else.
bool isManifestDocument(const QByteArray& document);
// Whether it is a launcher configuration document (it has packages or a
// launcher package).
bool isConfigurationDocument(const QByteArray& document);

// The path below root that a relative chunk URL names from a manifest at
// manifestPath (below root); empty when the URL is absolute or leaves root.
QString localChunkPath(const QString& root, const QString& manifestPath, const QString& url);

} // namespace korvane::packaging
