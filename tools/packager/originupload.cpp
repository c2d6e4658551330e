/*
 * Publishes a local folder to an HTTP origin that takes PUT, MOVE and DELETE. upload first sorts
 * every non-hidden file into plain content or into manifest and configuration groups, keyed by the
 * JSON document each file belongs to. Content goes up first, with chunks skipped when a HEAD shows
 * the same length. Then every chunk named by each manifest is checked by HEAD before any document
 * is sent. Finally, manifests and then configurations go up, each through a hidden temporary name
 * and a MOVE. TOrigin sends one request at a time and turns transport failures into
 * TPackagingError; deleteFromOrigin uses it and treats 404 as done.
 */
#include "originupload.h"

#include "manifestchunks.h"
#include "packagingerror.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace korvane::packaging {

namespace {

// Longest wait for one answer; a chunk is at most a few megabytes.
constexpr int REQUEST_TIMEOUT_MS = 120000;

bool isChunkName(const QString& name)
{
    // Only files named by 64 lowercase hex characters are treated as chunks: checked by HEAD and
    // sent without a temporary name.
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
    return digest.match(name).hasMatch();
}

// The document a file belongs to: "a.json" for "a.json", "a.json.sig" and "a.json.gz".
QString documentOf(const QString& relativePath)
{
    // Example: "a/b.json.gz" gives "a/b.json" and "a.json.sig" gives "a.json", while "c.txt.gz"
    // gives empty and counts as content.
    for (const QString& suffix : {QStringLiteral(".sig"), QStringLiteral(".gz")}) {
        if (relativePath.endsWith(QStringLiteral(".json") + suffix)) {
            return relativePath.chopped(suffix.size());
        }
    }
    return relativePath.endsWith(QStringLiteral(".json")) ? relativePath : QString();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw TPackagingError(QStringLiteral("Cannot read '%1': %2").arg(path, file.errorString()));
    }
    return file.readAll();
}

// One request at a time to the origin, each waited for in a local event loop:
// the tool has no window to keep responsive, and the order of the requests is
// the point.
class TOrigin
{
public:
    explicit TOrigin(const QUrl& base) : m_base(base)
    {
        QString path = m_base.path();
        if (!path.endsWith(QLatin1Char('/'))) {
            // Without the trailing slash, a base path "/pub" plus "x" would become "/pubx" rather
            // than "/pub/x".
            m_base.setPath(path + QLatin1Char('/'));
        }
    }

    QUrl url(const QString& relativePath) const
    {
        QUrl result = m_base;
        result.setPath(m_base.path() + relativePath);
        return result;
    }

    struct TAnswer
    {
        int status = 0;
        // Stays -1 when the answer has no Content-Length, which never equals a file size in the
        // checks below.
        qint64 length = -1;
    };

    TAnswer head(const QString& relativePath) { return send("HEAD", relativePath, nullptr, {}); }

    void put(const QString& relativePath, const QString& localPath)
    {
        QFile file(localPath);
        if (!file.open(QIODevice::ReadOnly)) {
            throw TPackagingError(QStringLiteral("Cannot read '%1': %2").arg(localPath, file.errorString()));
        }
        expectSuccess(send("PUT", relativePath, &file, {}), "PUT", relativePath);
    }

    void move(const QString& from, const QString& to)
    {
        // Overwrite "T" lets the move replace the document already at the destination.
        expectSuccess(send("MOVE", from, nullptr,
                           {{"Destination", url(to).toString(QUrl::FullyEncoded).toUtf8()}, {"Overwrite", "T"}}),
                      "MOVE", from);
    }

    void remove(const QString& relativePath)
    {
        const TAnswer answer = send("DELETE", relativePath, nullptr, {});
        // A 404 counts as success, so deleting a path that is already gone does not fail.
        if (answer.status != 404) {
            expectSuccess(answer, "DELETE", relativePath);
        }
    }

private:
    static void expectSuccess(const TAnswer& answer, const char* verb, const QString& path)
    {
        if (answer.status < 200 || answer.status > 299) {
            throw TPackagingError(QStringLiteral("The origin answered %1 to %2 %3").arg(answer.status).arg(verb, path));
        }
    }

    TAnswer send(const QByteArray& verb, const QString& relativePath, QIODevice* body,
                 const QList<QPair<QByteArray, QByteArray>>& headers)
    {
        QNetworkRequest request(url(relativePath));
        // With manual redirects a 3xx comes back as its own status, which expectSuccess rejects
        // and the chunk checks treat as not 200.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // A cached answer would hide what the origin holds now.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        // Asking for no content coding keeps the Content-Length of a HEAD answer comparable with
        // the local byte count.
        request.setRawHeader("Accept-Encoding", "identity");
        for (const auto& [name, value] : headers) {
            request.setRawHeader(name, value);
        }
        if (body) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
            request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
        }
        // MOVE and DELETE go out as custom verbs.
        QNetworkReply* reply = verb == "HEAD" ? m_network.head(request)
            : verb == "PUT"                   ? m_network.put(request, body)
                                              : m_network.sendCustomRequest(request, verb);
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // On timeout the reply is aborted, which finishes it and ends the loop; with no HTTP
        // answer its status reads as 0.
        QObject::connect(&timeout, &QTimer::timeout, reply, &QNetworkReply::abort);
        timeout.start(REQUEST_TIMEOUT_MS);
        // A reply that finished already would not signal again, so the loop would wait forever.
        if (!reply->isFinished()) {
            loop.exec();
        }
        TAnswer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        answer.length = length.isValid() ? length.toLongLong() : -1;
        const QString error = reply->errorString();
        // Status 0 means no HTTP answer arrived. Any real status, including 4xx and 5xx, is
        // returned for the caller to judge.
        const bool transportFailed = answer.status == 0;
        reply->deleteLater();
        if (transportFailed) {
            throw TPackagingError(
                QStringLiteral("%1 %2 failed: %3").arg(QString::fromLatin1(verb), relativePath, error));
        }
        return answer;
    }

    QUrl m_base;
    QNetworkAccessManager m_network;
};

} // namespace

void deleteFromOrigin(const QUrl& origin, const QStringList& paths)
{
    TOrigin target(origin);
    for (const QString& path : paths) {
        target.remove(path);
    }
}

TOriginUpload::TOriginUpload(const QString& folder, const QUrl& origin) : m_folder(folder), m_origin(origin) { }

TUploadResult TOriginUpload::upload()
{
    if (!QFileInfo(m_folder).isDir()) {
        throw TPackagingError(QStringLiteral("'%1' is not a folder").arg(m_folder));
    }
    if (!m_origin.isValid() ||
        (m_origin.scheme() != QLatin1String("http") && m_origin.scheme() != QLatin1String("https"))) {
        throw TPackagingError(QStringLiteral("'%1' is not an http or https URL").arg(m_origin.toString()));
    }
    const QDir root(QFileInfo(m_folder).absoluteFilePath());
    QStringList content; // chunks and anything else that is no document
    QMap<QString, QStringList> manifests; // document -> its files, the document first
    QMap<QString, QStringList> configurations;
    QDirIterator it(root.path(), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = root.relativeFilePath(it.next());
        // Skips hidden files and files in hidden folders, among them any ".name.upload"
        // temporaries left behind by an interrupted run.
        if (path.startsWith(QLatin1Char('.')) || path.contains(QStringLiteral("/."))) {
            continue;
        }
        const QString document = documentOf(path);
        if (document.isEmpty()) {
            content.append(path);
            continue;
        }
        // A signature or gzip copy whose document is missing gets empty bytes, which are not a
        // configuration, so it joins the manifests.
        const QByteArray bytes =
            QFileInfo::exists(root.filePath(document)) ? readAll(root.filePath(document)) : QByteArray();
        // The group is chosen from the document's content, so a signature and gzip copy always
        // travel with their document.
        QMap<QString, QStringList>& group = isConfigurationDocument(bytes) ? configurations : manifests;
        group[document].append(path);
    }
    // Sorting gives content a fixed order whatever order the folder is listed in.
    content.sort();

    TOrigin origin(m_origin);
    TUploadResult result;
    auto report = [this](const QString& line) {
        if (m_reporter) {
            m_reporter(line);
        }
    };
    auto sendReplacing = [&](const QString& path) {
        // Documents change from release to release: a player must get the
        // old or the new one whole.
        const QFileInfo info(path);
        // Example: "games/a.json" goes up as "games/.a.json.upload" and "a.json" as
        // ".a.json.upload", then is moved into place.
        const QString temporary = (info.path() == QLatin1String(".") ? QString() : info.path() + QLatin1Char('/')) +
            QLatin1Char('.') + info.fileName() + QStringLiteral(".upload");
        origin.put(temporary, root.filePath(path));
        origin.move(temporary, path);
        result.uploadedFiles += 1;
        result.uploadedBytes += QFileInfo(root.filePath(path)).size();
        report(QStringLiteral("put %1").arg(path));
    };

    for (const QString& path : content) {
        const qint64 size = QFileInfo(root.filePath(path)).size();
        if (isChunkName(QFileInfo(path).fileName())) {
            const TOrigin::TAnswer answer = origin.head(path);
            // A chunk already on the origin with the same length is taken as present; a 404,
            // redirect or different length makes it be sent again.
            if (answer.status == 200 && answer.length == size) {
                result.skippedChunks += 1;
                continue;
            }
            // Chunks are sent under their final name directly, with no temporary copy.
            origin.put(path, root.filePath(path));
            result.uploadedFiles += 1;
            result.uploadedBytes += size;
            report(QStringLiteral("put %1").arg(path));
        } else {
            sendReplacing(path);
        }
    }

    // Before any manifest goes up: every chunk it names must be there whole.
    QSet<QString> verified;
    for (auto document = manifests.constBegin(); document != manifests.constEnd(); ++document) {
        const QString documentPath = root.filePath(document.key());
        // A group of only signature or gzip files, whose document is missing, has nothing to
        // check.
        if (!QFileInfo::exists(documentPath)) {
            continue;
        }
        const QByteArray bytes = readAll(documentPath);
        if (!isManifestDocument(bytes)) {
            continue;
        }
        for (const TChunkReference& chunk : chunksNamedBy(bytes, documentPath)) {
            const QString path = localChunkPath(m_folder, document.key(), chunk.url);
            if (path.isEmpty() || verified.contains(path)) {
                continue; // elsewhere than on this origin, or checked already
            }
            const TOrigin::TAnswer answer = origin.head(path);
            // Throwing here stops the run after the content has gone up but before any document
            // changes, so the origin keeps its previous documents.
            if (answer.status != 200 || answer.length != chunk.packedSize) {
                throw TPackagingError(
                    QStringLiteral("'%1' names the chunk %2, which the origin does not hold with %3 bytes (answer %4, "
                                   "%5 bytes); its documents were not uploaded")
                        .arg(document.key(), path)
                        .arg(chunk.packedSize)
                        .arg(answer.status)
                        .arg(answer.length));
            }
            verified.insert(path);
        }
    }
    // Counts distinct chunk paths across all manifests, each checked once.
    result.verifiedChunks = static_cast<int>(verified.size());

    // Each document with its signature and gzip copy right after it, so the
    // three disagree for as short a time as possible.
    for (const QMap<QString, QStringList>* group : {&manifests, &configurations}) {
        for (auto document = group->constBegin(); document != group->constEnd(); ++document) {
            QStringList files = document.value();
            // Shorter names first, then text: "a.json" (6) before "a.json.gz" (9) before
            // "a.json.sig" (10), so the document itself leads.
            std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
                return a.size() != b.size() ? a.size() < b.size() : a < b;
            });
            for (const QString& path : files) {
                sendReplacing(path);
            }
        }
    }
    return result;
}

} // namespace korvane::packaging
