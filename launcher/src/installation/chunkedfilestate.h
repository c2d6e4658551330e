#pragma once

#include "configuration/chunkedfileinpackage.h"

namespace korvane::launcher {

// The downloader's assembly state of one file. Every chunk to download keeps
// the states of the files it goes into; ordering chunks by where they are first
// needed only looks at the file's chunk list, which is why that is all this
// holds so far.
class TChunkedFileState
{
public:
    explicit TChunkedFileState(TChunkedFileInPackage fileData)
        : m_fileData(std::move(fileData))
    {
    }
    virtual ~TChunkedFileState() = default;

    const TChunkedFileInPackage& fileData() const { return m_fileData; }

private:
    TChunkedFileInPackage m_fileData;
};

} // namespace korvane::launcher
