#pragma once

#include "configuration/chunkedfileinpackage.h"
#include "installation/chunkreuseinfo.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace korvane::launcher {

// Matches the pieces of an existing file, fed in file order, against the chunks
// of its target version and records for every target chunk whether (and where)
// a reusable copy exists.
class TChunkMatcher
{
public:
    // fullPath only names the file in the log.
    TChunkMatcher(const TChunkedFileInPackage& targetFile, QString fullPath);

    // One piece of the existing file: its SHA-256 and length. A piece may satisfy
    // several identical target chunks, so every chunk is looked at.
    void addPiece(const QByteArray& hash, quint64 size);

    bool foundReusableChunk() const { return m_foundReusableChunk; }
    std::vector<TChunkReuseInfo>& chunks() { return m_chunks; }

private:
    const TChunkedFileInPackage& m_targetFile;
    QString m_fullPath;
    std::vector<TChunkReuseInfo> m_chunks;
    quint64 m_sourceOffset = 0;
    bool m_foundReusableChunk = false;
};

} // namespace korvane::launcher
