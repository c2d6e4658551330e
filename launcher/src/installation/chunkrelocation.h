#pragma once

#include "installation/chunkreuseinfo.h"

#include <QFile>
#include <QString>
#include <QTemporaryFile>

#include <vector>

namespace shared {
class TFileSystemHelper;
}

namespace korvane::launcher {

// Moves the misplaced chunks of an existing file to their target offsets inside
// that file, then cuts the file to its target size. A copy that the next write
// would overwrite is saved to a temporary file first, so every pending copy stays
// intact whatever order the chunks are moved in.
//
// Every read, write and resize is checked: once one fails the file's content no
// longer matches what the reuse records say, and run() returns false with a
// description in errorString(). The caller must then not reuse the file.
//
// A file that shares its bytes with other hard links is given its own copy
// (through the file-system helper) before the first write, so the other names
// keep the old content.
class TChunkRelocation
{
public:
    TChunkRelocation(const shared::TFileSystemHelper& filesystem, QString fullPath,
                     std::vector<TChunkReuseInfo>& chunks, quint64 targetFileSize);

    // Misplaced chunks end InPlace; Missing ones are left for the download.
    bool run();
    const QString& errorString() const { return m_errorString; }

private:
    bool openExistingFile();
    bool openTemporaryFile();
    bool saveToTemporaryFile(TChunkReuseInfo& chunk);
    bool moveToTarget(TChunkReuseInfo& chunk);
    bool truncateToTargetSize();
    bool copyRange(QFile& from, quint64 fromOffset, QFile& to, quint64 toOffset, quint64 size);
    bool copyBlock(QFile& from, quint64 fromOffset, QFile& to, quint64 toOffset, qint64 length);
    bool fail(const QFileDevice& device, const QString& what);

    const shared::TFileSystemHelper& m_filesystem;
    QString m_fullPath;
    std::vector<TChunkReuseInfo>& m_chunks;
    quint64 m_targetFileSize;
    QFile m_existingFile;
    QTemporaryFile m_temporaryFile;
    quint64 m_temporaryWriteOffset = 0;
    std::vector<char> m_buffer;
    QString m_errorString;
};

} // namespace korvane::launcher
