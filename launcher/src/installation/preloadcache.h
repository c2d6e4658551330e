#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

namespace korvane::launcher {

// The chunk cache of a pre-loaded release: a folder beside the package folder
// (never inside it, so nothing a manifest names can reach it) holding each
// fetched chunk as a file named by its hex digest, and a record of the release
// it is for (the digest of its manifest's bytes, its URL and release time, and
// whether every chunk it needs is in). A chunk is written under a temporary name
// and renamed once complete, so a killed pre-load leaves only whole chunks.
class TPreloadCache
{
public:
    struct TRecord
    {
        QByteArray manifestDigest; // SHA-256 of the manifest's bytes (32 bytes); empty: no record
        QString manifestUrl;
        qint64 releaseTime = 0; // seconds since the epoch
        bool complete = false;
    };

    // The cache folder of the package installed in packageDirectory.
    static QString directoryFor(const QDir& packageDirectory);

    explicit TPreloadCache(const QString& directory);

    const QString& directory() const { return m_directory; }
    bool exists() const;
    TRecord record() const;
    // Written atomically; creates the folder.
    bool writeRecord(const TRecord& record) const;
    // Whether the cache holds (part of) the release whose manifest has this digest.
    bool isFor(const QByteArray& manifestDigest) const;
    bool hasChunk(const QByteArray& digest) const;
    // Writes the chunk's bytes under its digest (temporary name, then rename).
    bool storeChunk(const QByteArray& digest, const QByteArray& data) const;
    // Removes what a killed pre-load may have left half-written.
    void removeStrayFiles() const;
    // Bytes of all files in the folder.
    quint64 sizeOnDisk() const;
    // Removes the folder and everything in it; true when it is gone.
    bool remove() const;

    static QString recordFileName() { return QStringLiteral("release.json"); }

private:
    QString m_directory;
};

} // namespace korvane::launcher
