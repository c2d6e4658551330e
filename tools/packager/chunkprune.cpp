/*
 * Finds the chunk files below a published folder that no kept manifest names, and deletes those
 * that have stayed unnamed for the grace period. prune() walks the folder once and sorts its files
 * into chunk files, release histories and other JSON documents. The histories decide which release
 * manifests drop out. The documents yield the kept manifests plus the manifests that
 * configurations name, and the kept manifests yield the set of referenced chunk paths.
 * Unreferenced chunks are then split into due and waiting, using the state file from the previous
 * run, which is rewritten before any file is removed.
 */
#include "chunkprune.h"

#include "atomicwrite.h"
#include "manifestchunks.h"
#include "packagingerror.h"
#include "releasehistory.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace korvane::packaging {

namespace {

// Throws TPackagingError when the file cannot be opened, so an unreadable manifest or
// configuration stops the prune before the deletion step is reached.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw TPackagingError(QStringLiteral("Cannot read '%1': %2").arg(path, file.errorString()));
    }
    return file.readAll();
}

// A chunk file's name is exactly 64 lowercase hex digits, the form the store's toHex-based names
// take; uppercase digits or any other length do not count as a chunk.
bool isChunkName(const QString& name)
{
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
    return digest.match(name).hasMatch();
}

// The manifests a configuration's builds name, as paths below root.
void namedByConfiguration(const QString& root, const QString& documentPath, const QJsonObject& document,
                          QSet<QString>& manifests)
{
    QJsonArray packages = document.value(QStringLiteral("packages")).toArray();
    // The launcher object is treated as one more package, so the manifests its builds name are
    // kept too.
    if (document.value(QStringLiteral("launcher")).isObject()) {
        packages.append(document.value(QStringLiteral("launcher")));
    }
    for (const QJsonValue& package : packages) {
        for (const QJsonValue& build : package.toObject().value(QStringLiteral("builds")).toArray()) {
            // All four keys are read, so the manifests a staged rollout's other machines still use
            // (previousurl, previousassetsurl) stay kept along with the new ones.
            for (const QString& key : {QStringLiteral("url"), QStringLiteral("assetsurl"),
                                       QStringLiteral("previousurl"), QStringLiteral("previousassetsurl")}) {
                const QString url = build.toObject().value(key).toString();
                if (!url.isEmpty()) {
                    const QString path = localChunkPath(root, documentPath, url);
                    // A URL for which localChunkPath yields an empty path adds nothing to the kept
                    // set.
                    if (!path.isEmpty()) {
                        manifests.insert(path);
                    }
                }
            }
        }
    }
}

} // namespace

const QString TChunkPrune::STATE_FILE = QStringLiteral(".prune-state.json");

TChunkPrune::TChunkPrune(TPruneOptions options) : m_options(std::move(options)) { }

TPruneResult TChunkPrune::prune()
{
    // Both checks come before the folder is touched, so bad options delete nothing.
    if (m_options.keep < 1) {
        throw TPackagingError(QStringLiteral("--keep must keep at least one release"));
    }
    if (m_options.graceSeconds < 0) {
        throw TPackagingError(QStringLiteral("the grace period cannot be negative"));
    }
    if (!QFileInfo(m_options.folder).isDir()) {
        throw TPackagingError(QStringLiteral("'%1' is not a folder").arg(m_options.folder));
    }
    // A positive now from the options replaces the clock; 0 or a negative value uses the current
    // time.
    const qint64 now = m_options.now > 0 ? m_options.now : QDateTime::currentSecsSinceEpoch();
    // Absolute, so relativeFilePath gives paths relative to the folder; these relative paths are
    // the keys in every set below and in the state file.
    const QDir root(QFileInfo(m_options.folder).absoluteFilePath());

    // What is on the disk.
    QStringList chunkFiles;
    QStringList documents;
    QStringList histories;
    QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = root.relativeFilePath(it.next());
        // Any path with a component that starts with a dot is skipped, which keeps the state file
        // and hidden folders out of every list.
        if (path.startsWith(QLatin1Char('.')) || path.contains(QStringLiteral("/."))) {
            continue;
        }
        const QString name = QFileInfo(path).fileName();
        // Checked in this order: a chunk name first, then the history file name, then any other
        // .json; every other file is ignored.
        if (isChunkName(name)) {
            chunkFiles.append(path);
        } else if (name == TReleaseHistory::FILE_NAME) {
            histories.append(path);
        } else if (name.endsWith(QStringLiteral(".json"))) {
            documents.append(path);
        }
    }

    // Release copies beyond the last `keep` of their package are no longer
    // kept for their own sake.
    QSet<QString> dropped;
    for (const QString& history : histories) {
        const QString folder = QFileInfo(history).path();
        const auto releases = TReleaseHistory::read(root.filePath(folder));
        // first is the index of the oldest kept release. Example: 5 releases with keep 2 give
        // first 3, so releases 0 to 2 drop out and 3 and 4 stay; with fewer releases than keep,
        // first is 0 and none drop.
        const qsizetype first = std::max<qsizetype>(0, static_cast<qsizetype>(releases.size()) - m_options.keep);
        for (qsizetype index = 0; index < first; ++index) {
            for (const QString& name : {releases[index].packageManifest, releases[index].assetManifest}) {
                if (!name.isEmpty()) {
                    dropped.insert(QDir::cleanPath(folder + QLatin1Char('/') + name));
                }
            }
        }
        // A manifest name that a kept release of this history also uses is taken back out of
        // dropped, so sharing a manifest with an old release never loses it.
        for (qsizetype index = first; index < static_cast<qsizetype>(releases.size()); ++index) {
            for (const QString& name : {releases[index].packageManifest, releases[index].assetManifest}) {
                dropped.remove(QDir::cleanPath(folder + QLatin1Char('/') + name));
            }
        }
    }
    QSet<QString> keptManifests;
    QSet<QString> named;
    for (const QString& path : documents) {
        const QByteArray bytes = readAll(root.filePath(path));
        // A damaged document might be a manifest whose chunks players need.
        QJsonParseError error;
        // Parsed here only to check validity. One damaged JSON file aborts the whole prune rather
        // than being guessed at.
        QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError) {
            throw TPackagingError(QStringLiteral("'%1' is not JSON (%2); nothing was deleted")
                                      .arg(root.filePath(path), error.errorString()));
        }
        if (isManifestDocument(bytes)) {
            // Every manifest not dropped by a history is kept, including those that no release
            // history lists at all.
            if (!dropped.contains(path)) {
                keptManifests.insert(path);
            }
        } else if (isConfigurationDocument(bytes)) {
            namedByConfiguration(m_options.folder, path, QJsonDocument::fromJson(bytes).object(), named);
        }
    }
    // Manifests named by a configuration are kept even when a history dropped them, but only if
    // the file is there to read.
    for (const QString& path : named) {
        if (QFileInfo::exists(root.filePath(path))) {
            keptManifests.insert(path);
        }
    }

    QSet<QString> referenced;
    for (const QString& manifest : keptManifests) {
        // Each kept manifest is read again and its chunk URLs are mapped to paths below the
        // folder; these are the only chunks that survive regardless of age.
        for (const TChunkReference& chunk : chunksNamedBy(readAll(root.filePath(manifest)), manifest)) {
            const QString path = localChunkPath(m_options.folder, manifest, chunk.url);
            if (!path.isEmpty()) {
                referenced.insert(path);
            }
        }
    }

    // When each unreferenced chunk was first seen so.
    QJsonObject previousState;
    const QString statePath = root.filePath(STATE_FILE);
    if (QFileInfo::exists(statePath)) {
        // The state maps a chunk path to the time it was first seen unreferenced. A state file
        // that is not valid JSON yields an empty object, so every clock starts over.
        previousState =
            QJsonDocument::fromJson(readAll(statePath)).object().value(QStringLiteral("unreferenced")).toObject();
    }
    TPruneResult result;
    result.keptManifests = static_cast<int>(keptManifests.size());
    result.referencedChunks = static_cast<int>(referenced.size());
    QJsonObject state;
    // Sorted so the deleted and waiting lists come out in the same order on every run.
    chunkFiles.sort();
    for (const QString& path : chunkFiles) {
        if (referenced.contains(path)) {
            continue;
        }
        // A chunk missing from the previous state gets now, so its clock starts this run. Example:
        // grace 86400, first seen at 1000; at now 50000 the gap is 49000 and it waits; at now
        // 90000 the gap is 89000 and it is due. With grace 0 it is due on first sight.
        const qint64 since = previousState.value(path).toInteger(now);
        if (now - since >= m_options.graceSeconds) {
            result.deleted.append(path);
            result.deletedBytes += QFileInfo(root.filePath(path)).size();
        } else {
            result.waiting.append(path);
            // Only waiting chunks go into the new state. Referenced and due chunks are left out,
            // so a chunk that is named again restarts its clock if it later falls out of use.
            state.insert(path, since);
        }
    }
    // Everything that goes is listed before anything goes.
    for (const QString& path : result.deleted) {
        if (m_reporter) {
            m_reporter(QStringLiteral("%1 %2").arg(
                m_options.dryRun ? QStringLiteral("would delete") : QStringLiteral("delete"), path));
        }
    }
    // A dry run returns before the state is written, so it starts no clocks for newly unreferenced
    // chunks.
    if (m_options.dryRun) {
        return result;
    }
    // The state is written before any deletion. Due chunks are absent from it, so one whose delete
    // fails is seen as newly unreferenced on the next run.
    writeFileAtomically(statePath, QJsonDocument(QJsonObject{{QStringLiteral("unreferenced"), state}}).toJson());
    for (const QString& path : result.deleted) {
        QFile file(root.filePath(path));
        // A failed remove is only an error when the file still exists; a file already gone counts
        // as deleted.
        if (!file.remove() && file.exists()) {
            throw TPackagingError(QStringLiteral("Cannot delete '%1': %2").arg(file.fileName(), file.errorString()));
        }
    }
    return result;
}

} // namespace korvane::packaging
