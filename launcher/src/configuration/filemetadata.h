#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace korvane::launcher {

// Size and SHA-256 digest of a file or chunk. The digest is held as raw bytes,
// decoded once from the manifest's hexadecimal text, so comparisons are byte-wise.
class TFileMetadata
{
public:
    TFileMetadata() = default;
    TFileMetadata(quint64 fileSize, QByteArray fileHash);

    quint64 fileSize() const { return m_fileSize; }
    const QByteArray& fileHash() const { return m_fileHash; }

    bool operator==(const TFileMetadata& other) const;
    bool operator!=(const TFileMetadata& other) const { return !(*this == other); }

private:
    quint64 m_fileSize = 0;
    QByteArray m_fileHash;
};

} // namespace korvane::launcher
