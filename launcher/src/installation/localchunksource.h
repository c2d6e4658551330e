#pragma once

#include "configuration/packageconfigurationreader.h"

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace korvane::launcher {

class TLauncherFilesystemHelper;

// Where a run can take a chunk from without the network: the chunk cache of a
// pre-loaded release, and the files of the other packages installed on this
// machine. Built once per run (a digest -> place index, so each look-up is one
// hash probe), then only read, from any thread.
//
// Nothing is trusted: every copy is read from a regular file lying inside its
// folder (no link on the way, no manifest path leaving it) and must hash to the
// digest asked for; anything else counts as not found and the chunk comes from
// the network.
class TLocalChunkSource
{
public:
    enum class EOrigin : int
    {
        None = 0,
        Cache = 1,
        OtherPackage = 2,
    };

    explicit TLocalChunkSource(std::shared_ptr<TLauncherFilesystemHelper> filesystem);

    // Every chunk of the installed manifest's files, at its offset in its file
    // inside directory. The first place found for a digest is kept.
    void addInstalledPackage(const QDir& directory, const TPackageConfigurationReader& installed);
    // Every chunk file of a chunk cache folder (named by the hex digest). Cached
    // copies are taken before those of other packages.
    void addCacheDirectory(const QDir& directory);

    bool isEmpty() const { return m_places.isEmpty(); }
    bool contains(const QByteArray& digest) const { return m_places.contains(digest); }
    // The chunk's bytes when a copy of exactly size bytes with this digest could
    // be read, else an empty array. origin tells where it came from.
    QByteArray read(const QByteArray& digest, quint64 size, EOrigin& origin) const;

    // The file name of a cached chunk.
    static QString cacheFileName(const QByteArray& digest) { return QString::fromLatin1(digest.toHex()); }

private:
    struct TPlace
    {
        QString baseDirectory;
        QString fullPath;
        quint64 offset = 0;
        quint64 size = 0;
        EOrigin origin = EOrigin::None;
    };

    QByteArray readPlace(const TPlace& place, const QByteArray& digest, quint64 size) const;

    std::shared_ptr<TLauncherFilesystemHelper> m_pFilesystem;
    QHash<QByteArray, TPlace> m_places;
};

} // namespace korvane::launcher
