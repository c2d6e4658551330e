#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace korvane::packaging {

struct TUploadResult
{
    int uploadedFiles = 0;
    qint64 uploadedBytes = 0;
    int skippedChunks = 0; // already on the origin with the right size
    int verifiedChunks = 0; // named by the manifests and found on the origin
};

// Puts a published folder on an HTTP origin that takes WebDAV uploads (PUT,
// MOVE) in an order in which no player can fetch a document before what it
// names: first the chunks and other content, then, once every chunk the
// manifests name is on the origin with its size, the manifests, and the
// configuration documents last. Chunks (files named by their SHA-256) never
// change, so one the origin holds at the right size is not sent again, and an
// interrupted upload resumes where it stopped. Documents, which are replaced,
// go to a temporary name first and are moved over the old ones, so a player
// never reads a half-written one. Files and folders whose names begin with a
// dot stay behind.
class TOriginUpload
{
public:
    // origin: the URL the folder's content goes below (it ends up as its root).
    TOriginUpload(const QString& folder, const QUrl& origin);

    // Called with one line per file sent.
    void setReporter(std::function<void(const QString& line)> reporter) { m_reporter = std::move(reporter); }

    // Throws TPackagingError on the first failure; what went up stays and the
    // next upload goes on from there.
    TUploadResult upload();

private:
    QString m_folder;
    QUrl m_origin;
    std::function<void(const QString&)> m_reporter;
};

// Deletes the files at these paths (below origin) from a WebDAV origin, for
// chunks a prune deleted from the published folder; one already gone counts
// as deleted. Throws TPackagingError on the first other failure.
void deleteFromOrigin(const QUrl& origin, const QStringList& paths);

} // namespace korvane::packaging
