#pragma once

#include "configuration/filemetadata.h"

#include <QUrl>

#include <vector>

namespace korvane::launcher {

// One downloadable piece of a package: where it lives, what the downloaded bytes
// (packed) and the content (unpacked) look like, and whether the download is a
// container that must be unpacked or already the content itself.
class TChunkInPackage
{
public:
    TChunkInPackage() = default;
    TChunkInPackage(QUrl fileUrl, TFileMetadata packedFileMetadata, TFileMetadata unpackedFileMetadata,
                    bool unpackAfterDownload = true);

    const QUrl& fileUrl() const { return m_fileUrl; }
    const TFileMetadata& packedFileMetadata() const { return m_packedFileMetadata; }
    const TFileMetadata& unpackedFileMetadata() const { return m_unpackedFileMetadata; }
    bool unpackAfterDownload() const { return m_unpackAfterDownload; }

    bool operator==(const TChunkInPackage& other) const;
    bool operator!=(const TChunkInPackage& other) const { return !(*this == other); }

private:
    QUrl m_fileUrl;
    TFileMetadata m_packedFileMetadata;
    TFileMetadata m_unpackedFileMetadata;
    bool m_unpackAfterDownload = true;
};

using TChunkInPackageVector = std::vector<TChunkInPackage>;

} // namespace korvane::launcher
