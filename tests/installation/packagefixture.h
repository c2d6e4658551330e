/*
 * Pieces are recorded once each in a shared chunk list keyed by their SHA-256, and each file lists
 * positions into that list, as a manifest does. reader() turns both lists into a package reader.
 * applyDownloads then looks up each piece by hash to write what a scan said was missing. Files
 * must be added before reader() or applyDownloads run, because both only see what was added so
 * far.
 */
#pragma once

// Small packages for the scan tests: files cut with the chunker at a small
// average, their manifest, and what a downloader would write for a scan result.

#include "configuration/packageconfigurationreader.h"
#include "installation/chunker.h"
#include "installation/filetodownload.h"
#include "shared/sha256.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTest>

namespace korvane::test {

inline QByteArray randomBytes(quint32 seed, int size)
{
    // The same seed always gives the same bytes, so a failing test repeats exactly.
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes) {
        byte = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing file and an empty one look alike
    // to callers.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TPackageFixture
{
public:
    static constexpr unsigned long AVERAGE = 4096; // pieces of 2 KiB to 8 KiB

    // The pieces the chunker cuts content into.
    static QList<QByteArray> cut(const QByteArray& content)
    {
        // The chunker reads from a path, so the content goes to a temporary file first; without
        // the flush it could see fewer bytes. An open failure, like empty content, gives no
        // pieces.
        QTemporaryFile file;
        if (!file.open()) {
            return {};
        }
        file.write(content);
        file.flush();
        QList<QByteArray> pieces;
        launcher::splitIntoChunks(AVERAGE, file.fileName().toUtf8().toStdString(),
                                  [&pieces](unsigned char* data, unsigned long length) {
                                      // The bytes are copied because the chunker reuses its buffer
                                      // for the next piece.
                                      pieces.append(QByteArray(reinterpret_cast<const char*>(data), int(length)));
                                  });
        return pieces;
    }

    void addFile(const QString& path, const QByteArray& content, bool fullChunkUrl = true)
    {
        addFileFromPieces(path, cut(content), fullChunkUrl);
    }

    // A file made of exactly these pieces, in this order.
    void addFileFromPieces(const QString& path, const QList<QByteArray>& pieces, bool fullChunkUrl = true)
    {
        QJsonArray positions;
        QByteArray content;
        for (const QByteArray& piece : pieces) {
            positions.append(chunkPosition(piece));
            content += piece;
        }
        const QByteArray hash = shared::TSha256Helper::hash(content);
        // Whole-file content is stored by hash too, so bytesOfHash answers for file hashes as well
        // as for chunk hashes.
        m_bytesByHash.insert(hash, content);
        m_contents.insert(path, content);
        QJsonObject file{{"localfile", path},
                         {"unpackedsize", double(content.size())},
                         {"unpackedhash", QString::fromLatin1(hash.toHex())},
                         {"chunks", positions},
                         {"unpack", false}};
        // The file's own URL is relative and resolves against the reader's base, like the
        // "chunks/<hex>" URLs of its pieces.
        if (fullChunkUrl) {
            file.insert("url", "files/" + path);
        }
        m_files.append(file);
    }

    launcher::TPackageConfigurationReader reader() const
    {
        const QUrl base(QStringLiteral("http://127.0.0.1:1/package/"));
        const QJsonObject root{{"version", "1"}, {"chunks", m_chunks}, {"files", m_files}};
        return launcher::TPackageConfigurationReader(QJsonDocument(root).toJson(), QByteArray(), base, base);
    }

    QByteArray content(const QString& path) const { return m_contents.value(path); }
    QByteArray bytesOfHash(const QByteArray& hash) const { return m_bytesByHash.value(hash); }

private:
    // A repeated piece reuses its first position: pieces A, B, A give positions 0, 1, 0 and only
    // two chunk records.
    int chunkPosition(const QByteArray& piece)
    {
        const QByteArray hash = shared::TSha256Helper::hash(piece);
        const auto known = m_chunkPositions.constFind(hash);
        if (known != m_chunkPositions.constEnd()) {
            return *known;
        }
        const QString hex = QString::fromLatin1(hash.toHex());
        m_chunks.append(QJsonObject{{"url", "chunks/" + hex},
                                    {"unpackedsize", double(piece.size())},
                                    {"unpackedhash", hex},
                                    {"unpack", false}});
        m_chunkPositions.insert(hash, int(m_chunks.size()) - 1);
        m_bytesByHash.insert(hash, piece);
        return int(m_chunks.size()) - 1;
    }

    QJsonArray m_chunks;
    QJsonArray m_files;
    QHash<QByteArray, int> m_chunkPositions;
    QHash<QByteArray, QByteArray> m_bytesByHash;
    QHash<QString, QByteArray> m_contents;
};

// Writes what the downloader would: every chunk to download at its offset.
inline void applyDownloads(const QDir& directory, const launcher::TFileToDownloadVector& files,
                           const TPackageFixture& target)
{
    for (const launcher::TFileToDownload& file : files) {
        const QString path = directory.filePath(file.fileData().relativeLocalPath());
        // On failure QVERIFY and QCOMPARE return only from applyDownloads, and the failure is
        // recorded on the running test.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile device(path);
        // ReadWrite without truncation keeps the bytes outside the listed chunks, so an existing
        // file is patched in place.
        QVERIFY(device.open(QIODevice::ReadWrite));
        const launcher::TChunkInPackageVector& chunks = file.fileData().chunks();
        for (const int index : file.chunksToDownload()) {
            // A chunk's offset is the sum of the unpacked sizes before it: sizes 3000 and 5000 put
            // chunk 2 at byte 8000.
            quint64 offset = 0;
            for (int before = 0; before < index; ++before) {
                offset += chunks[size_t(before)].unpackedFileMetadata().fileSize();
            }
            const QByteArray bytes = target.bytesOfHash(chunks[size_t(index)].unpackedFileMetadata().fileHash());
            QVERIFY(device.seek(qint64(offset)));
            QCOMPARE(device.write(bytes), bytes.size());
        }
    }
}

} // namespace korvane::test
