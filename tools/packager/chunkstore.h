#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvane::packaging {

// What the store holds for one chunk content.
struct TStoredChunk
{
    quint64 packedSize = 0;
    QByteArray packedHash; // raw SHA-256 of the stored bytes
    bool unpack = true; // false: the stored bytes are the content itself
};

// A content-addressed chunk store: the chunk whose content has the SHA-256
// digest d lives at "<root>/<first two hex digits of d>/<hex of d>". Naming by
// content lets a later publish see which chunks exist without compressing
// anything. Files appear under their final name only when complete (written
// to a temporary name, then renamed), so an interrupted publish leaves no torn
// chunk behind.
class TChunkStore
{
public:
    explicit TChunkStore(const QString& rootDirectory);

    const QString& rootDirectory() const { return m_rootDirectory; }
    // "<hh>/<hex>", relative to the root.
    static QString relativePathFor(const QByteArray& contentDigest);
    QString fullPathFor(const QByteArray& contentDigest) const;

    // The stored chunk of this content, when there is one that holds it:
    // either the content itself, or a container that unpacks to it. Anything
    // else (a damaged or foreign file) counts as absent, so that it is
    // written again.
    std::optional<TStoredChunk> find(const QByteArray& contentDigest, quint64 contentSize) const;

    // Stores the bytes for this content and describes them. Throws
    // TPackagingError when the store cannot be written.
    TStoredChunk store(const QByteArray& contentDigest, const QByteArray& storedBytes, bool unpack) const;

private:
    QString m_rootDirectory;
};

} // namespace korvane::packaging
