/*
 * Reads manifest and configuration JSON without a fixed schema. Documents are told apart only by
 * which top-level keys hold arrays or objects. chunksNamedBy walks the whole parsed tree and
 * collects every object that has a string URL and a numeric packed size, deduplicated by URL in
 * order of first mention. localChunkPath turns a chunk URL, relative to the manifest's folder,
 * into a path below the published root, or an empty string.
 */
#include "manifestchunks.h"

#include "packagingerror.h"

#include "configuration/manifestkeys.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

namespace korvane::packaging {

namespace keys = korvane::launcher::manifestkeys;

namespace {

QJsonObject rootObject(const QByteArray& document)
{
    const QJsonDocument parsed = QJsonDocument::fromJson(document);
    // Bytes that are not JSON, or whose top level is an array, give an empty object, so every test
    // on it is simply false.
    return parsed.isObject() ? parsed.object() : QJsonObject();
}

// Chunks sit in the document's chunk list and, for files of one chunk, in the
// file entries themselves: any object with a URL and a packed size is one.
void collect(const QJsonValue& value, QSet<QString>& seen, std::vector<TChunkReference>& chunks)
{
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray()) {
            collect(element, seen, chunks);
        }
        return;
    }
    if (!value.isObject()) {
        return;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue url = object.value(keys::URL);
    const QJsonValue size = object.value(keys::PACKED_SIZE);
    if (url.isString() && size.isDouble()) {
        if (!seen.contains(url.toString())) {
            seen.insert(url.toString());
            // The packed size is read as a double and cast, so 1048576.0 becomes 1048576.
            chunks.push_back({url.toString(), static_cast<qint64>(size.toDouble())});
        }
    }
    // The walk goes on into an object's members even after the object itself matched, so chunks
    // nested inside it are found too.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.value().isArray() || it.value().isObject()) {
            collect(it.value(), seen, chunks);
        }
    }
}

} // namespace

std::vector<TChunkReference> chunksNamedBy(const QByteArray& manifest, const QString& where)
{
    if (!isManifestDocument(manifest)) {
        throw TPackagingError(QStringLiteral("'%1' is not a package or asset manifest").arg(where));
    }
    QSet<QString> seen;
    std::vector<TChunkReference> chunks;
    collect(rootObject(manifest), seen, chunks);
    return chunks;
}

bool isManifestDocument(const QByteArray& document)
{
    const QJsonObject root = rootObject(document);
    // An empty files or chunks array still counts.
    return root.value(keys::FILES).isArray() || root.value(keys::CHUNKS).isArray();
}

bool isConfigurationDocument(const QByteArray& document)
{
    const QJsonObject root = rootObject(document);
    // A document with both packages and files counts as a manifest, never as a configuration.
    return !isManifestDocument(document) &&
        (root.value(QStringLiteral("packages")).isArray() || root.value(QStringLiteral("launcher")).isObject());
}

QString localChunkPath(const QString& root, const QString& manifestPath, const QString& url)
{
    const QUrl parsed(url);
    // Absolute URLs with a scheme and rooted paths such as "/chunks/x" have no place below root.
    if (!parsed.isRelative() || parsed.path().startsWith(QLatin1Char('/'))) {
        return {};
    }
    const QString base = QDir(root).absolutePath();
    const QString path =
        QDir::cleanPath(QFileInfo(QDir(root).absoluteFilePath(manifestPath)).absolutePath() + '/' + parsed.path());
    // Example: root "/pub", manifest "game/m.json" and URL "../chunks/ab" clean to
    // "/pub/chunks/ab" and give "chunks/ab"; "../../x" cleans to "/x" and gives empty. The
    // trailing slash also keeps "/pubx/..." from passing as below "/pub".
    if (!path.startsWith(base + QLatin1Char('/'))) {
        return {};
    }
    return path.mid(base.size() + 1);
}

} // namespace korvane::packaging
