#pragma once

// Small packages built in memory for the downloader and installation tests:
// chunks are LZMA containers (or raw bytes) served by the loopback test server,
// files are lists of those chunks, and the launcher settings come from a file
// next to a fake executable in a temporary folder.

#include "configuration/chunkedfileinpackage.h"
#include "configuration/fileinpackage.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/packageconfigurationreader.h"
#include "installation/filetodownload.h"
#include "lockedfilefilesystem.h"
#include "logcapture.h"
#include "packagefixture.h"
#include "shared/compressionhelper.h"
#include "shared/sha256.h"
#include "testhttpserver.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace korvane::test {

struct TTestSettings
{
    int maxCachedChunks = 100;
    int maxCachedChunkMiB = 256;
    int maxConcurrentDownloads = 10;
    int retries = 0;
    bool chunkVerification = false;
    bool skipVerification = true;
    int chunkTransportTimeOutMs = 10000;
};

// Writes launchersettings.ini beside a fake executable in folder and returns a
// file-system helper that reads it.
template <typename THelper = launcher::TLauncherFilesystemHelper>
std::shared_ptr<THelper> makeFilesystem(const QString& folder, const TTestSettings& settings)
{
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/launchersettings.ini"));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QStringLiteral("[OPTIONS]\nmaxCachedChunks=%1\nmaxConcurrentDownloads=%2\nretries=%3\n"
                              "skipVerification=%4\nfastScan=true\nipV4Mode=false\nchunkTransportTimeOut=%6\n"
                              "maxCachedChunkMiB=%7\n[DEBUG]\nchunkVerification=%5\n")
                   .arg(settings.maxCachedChunks)
                   .arg(settings.maxConcurrentDownloads)
                   .arg(settings.retries)
                   .arg(settings.skipVerification ? "true" : "false")
                   .arg(settings.chunkVerification ? "true" : "false")
                   .arg(settings.chunkTransportTimeOutMs)
                   .arg(settings.maxCachedChunkMiB)
                   .toUtf8());
    file.close();
    return std::make_shared<THelper>(folder + QStringLiteral("/launcher"));
}

inline QByteArray compressibleBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        // Few distinct values, so LZMA has something to shrink.
        bytes[i] = static_cast<char>('a' + generator.bounded(8));
    }
    return bytes;
}

// Chunks served under /chunks/<name> by a loopback server.
class TChunkServer
{
public:
    TestHttpServer& server() { return m_server; }

    // Registers the content as a chunk (an LZMA container, or the bytes as they
    // are when unpack is false) and returns its manifest record.
    launcher::TChunkInPackage addChunk(const QByteArray& content, bool unpack = true, const QString& name = {})
    {
        const QByteArray packed = unpack
            ? shared::TCompressionHelper::compressByteArray(content, shared::ECompressionCodec::Lzma20, 0)
            : content;
        const QByteArray hash = shared::TSha256Helper::hash(content);
        const QString path = QStringLiteral("/chunks/") + (name.isEmpty() ? QString::fromLatin1(hash.toHex()) : name);
        m_server.setResponse(path, TestHttpResponse::ok(packed));
        return launcher::TChunkInPackage(m_server.url(path),
                                         launcher::TFileMetadata(packed.size(), shared::TSha256Helper::hash(packed)),
                                         launcher::TFileMetadata(content.size(), hash), unpack);
    }

    // What the server sends for the chunk, as a test may want to script it.
    static QByteArray packedBytes(const QByteArray& content)
    {
        return shared::TCompressionHelper::compressByteArray(content, shared::ECompressionCodec::Lzma20, 0);
    }

private:
    TestHttpServer m_server;
};

// A file made of the given chunks, in order.
inline launcher::TChunkedFileInPackage chunkedFile(const QString& relativePath,
                                                   const launcher::TChunkInPackageVector& chunks,
                                                   bool executable = false)
{
    QByteArray content;
    std::vector<int> positions(chunks.size());
    std::iota(positions.begin(), positions.end(), 0);
    quint64 size = 0;
    for (const auto& chunk : chunks) {
        size += chunk.unpackedFileMetadata().fileSize();
    }
    const launcher::TFileInPackage file(relativePath, launcher::TFileMetadata(size, QByteArray()), executable, {},
                                        positions, launcher::TChunkInPackage());
    return launcher::TChunkedFileInPackage(file, chunks);
}

// The file with the chunks at the given positions still to download (all when empty).
inline launcher::TFileToDownload fileToDownload(const launcher::TChunkedFileInPackage& file,
                                                std::vector<int> positions = {})
{
    launcher::TFileToDownload result(file);
    if (positions.empty()) {
        positions.resize(file.chunks().size());
        std::iota(positions.begin(), positions.end(), 0);
    }
    for (const int position : positions) {
        result.addChunk(position);
    }
    return result;
}

// A package whose chunks the chunk server serves, and its manifest.
class TServedPackage
{
public:
    explicit TServedPackage(TChunkServer& chunks) : m_chunkServer(chunks) { }

    // A file made of these pieces; each distinct piece is one chunk.
    void addFile(const QString& path, const QList<QByteArray>& pieces, bool executable = false)
    {
        QJsonArray positions;
        QByteArray content;
        for (const QByteArray& piece : pieces) {
            const QByteArray hash = shared::TSha256Helper::hash(piece);
            if (!m_positions.contains(hash)) {
                const launcher::TChunkInPackage chunk = m_chunkServer.addChunk(piece);
                m_chunks.append(
                    QJsonObject{{"url", chunk.fileUrl().toString()},
                                {"packedsize", double(chunk.packedFileMetadata().fileSize())},
                                {"packedhash", QString::fromLatin1(chunk.packedFileMetadata().fileHash().toHex())},
                                {"unpackedsize", double(piece.size())},
                                {"unpackedhash", QString::fromLatin1(hash.toHex())}});
                m_positions.insert(hash, int(m_chunks.size()) - 1);
            }
            positions.append(m_positions.value(hash));
            content += piece;
        }
        m_files.append(QJsonObject{{"localfile", path},
                                   {"unpackedsize", double(content.size())},
                                   {"unpackedhash", QString::fromLatin1(shared::TSha256Helper::hash(content).toHex())},
                                   {"executable", executable},
                                   {"chunks", positions}});
        m_contents.insert(path, content);
    }

    launcher::TPackageConfigurationReader reader(const QString& version = QStringLiteral("1")) const
    {
        const QUrl base = m_chunkServer.server().url(QStringLiteral("/"));
        const QJsonObject root{{"version", version}, {"chunks", m_chunks}, {"files", m_files}};
        return launcher::TPackageConfigurationReader(QJsonDocument(root).toJson(), QByteArray(), base, base);
    }

    QByteArray content(const QString& path) const { return m_contents.value(path); }
    quint64 size() const
    {
        quint64 total = 0;
        for (const QByteArray& content : m_contents) {
            total += quint64(content.size());
        }
        return total;
    }

private:
    TChunkServer& m_chunkServer;
    QJsonArray m_chunks;
    QJsonArray m_files;
    QHash<QByteArray, int> m_positions;
    QHash<QString, QByteArray> m_contents;
};

} // namespace korvane::test
