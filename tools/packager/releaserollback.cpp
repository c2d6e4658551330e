/*
 * Rewrites a configuration document so that one named package, or else the launcher entry, points
 * every build at an earlier release. That release is looked up in the releases.json of the folder
 * holding the build's current manifest. rollBack finds the matching entries and passes each to
 * rolledBackPackage, which rewrites every build through rolledBackBuild. rolledBackBuild swaps in
 * the kept manifest names, drops rollout keys and checks the named chunks on disk. All edits are
 * made on by-value JSON copies, so a throw anywhere leaves the file untouched. Only after every
 * build succeeds are the serial and pins set and the document written.
 */
#include "releaserollback.h"

#include "configurationwriter.h"
#include "manifestchunks.h"
#include "manifestpins.h"
#include "packagingerror.h"
#include "releasehistory.h"
#include "releasesigning.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace korvane::packaging {

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw TPackagingError(QStringLiteral("Cannot read '%1': %2").arg(path, file.errorString()));
    }
    return file.readAll();
}

// The release's manifests and every chunk they name must be there whole.
void checkComplete(const QString& root, const QString& manifestPath)
{
    const QString full = QDir(root).filePath(manifestPath);
    for (const TChunkReference& chunk : chunksNamedBy(readAll(full), full)) {
        const QString path = localChunkPath(root, manifestPath, chunk.url);
        if (path.isEmpty()) {
            continue; // elsewhere; cannot be checked here
        }
        const QFileInfo info(QDir(root).filePath(path));
        // Comparing against packedSize catches a truncated or partly copied chunk as well as a
        // deleted one.
        if (!info.isFile() || info.size() != chunk.packedSize) {
            throw TPackagingError(QStringLiteral("'%1' names the chunk %2, which is missing or not %3 bytes "
                                                 "(pruned?); the release cannot be restored")
                                      .arg(manifestPath, path)
                                      .arg(chunk.packedSize));
        }
    }
}

QJsonObject rolledBackBuild(QJsonObject build, const QString& root, const QString& where, const QString& version)
{
    const QString url = build.value(QStringLiteral("url")).toString();
    const QUrl parsed(url);
    // Only a relative URL without a leading '/' maps to a folder under root. A URL with a scheme,
    // or one that starts with '/', is refused.
    if (url.isEmpty() || !parsed.isRelative() || url.startsWith(QLatin1Char('/'))) {
        throw TPackagingError(
            QStringLiteral("%1: the manifest '%2' is not published beside the configuration").arg(where, url));
    }
    // "games/demo/package.json" gives the folder "games/demo" and the prefix "games/demo/".
    // "package.json" gives "." and an empty prefix, so the rewritten URL stays relative to the
    // configuration.
    const QString folder = QFileInfo(parsed.path()).path();
    const QString prefix = folder == QLatin1String(".") ? QString() : folder + QLatin1Char('/');
    const auto releases = TReleaseHistory::read(QDir(root).filePath(folder));
    // Searching from the back finds the latest entry of that version. record keeps at most one
    // entry per version anyway.
    const auto release = std::find_if(releases.rbegin(), releases.rend(),
                                      [&version](const TRelease& known) { return known.version == version; });
    if (release == releases.rend()) {
        throw TPackagingError(QStringLiteral("%1: '%2' has no release %3").arg(where, folder, version));
    }
    build.insert(QStringLiteral("url"), prefix + release->packageManifest);
    // The URL is inserted before the check, but build is a by-value copy, so a throw discards the
    // change with it.
    checkComplete(root, prefix + release->packageManifest);
    if (release->assetManifest.isEmpty()) {
        // A release without an asset manifest loses both asset keys, so the build does not keep
        // pointing at a newer release's assets.
        build.remove(QStringLiteral("assetsurl"));
        build.remove(QStringLiteral("assetssha256"));
    } else {
        build.insert(QStringLiteral("assetsurl"), prefix + release->assetManifest);
        checkComplete(root, prefix + release->assetManifest);
    }
    // A rollback goes to every player at once.
    for (const QString& key :
         {QStringLiteral("rollout"), QStringLiteral("previousurl"), QStringLiteral("previoussha256"),
          QStringLiteral("previousassetsurl"), QStringLiteral("previousassetssha256")}) {
        build.remove(key);
    }
    return build;
}

QJsonObject rolledBackPackage(QJsonObject package, const QString& root, const QString& where, const QString& version)
{
    QJsonArray builds = package.value(QStringLiteral("builds")).toArray();
    if (builds.isEmpty()) {
        throw TPackagingError(QStringLiteral("%1 has no builds").arg(where));
    }
    // Every build is rolled back, each labelled by index in its errors, such as "package 'demo',
    // build 1: ...". Because builds is a copy, a failure in a later build also discards the
    // earlier ones.
    for (qsizetype index = 0; index < builds.size(); ++index) {
        builds.replace(index,
                       rolledBackBuild(builds.at(index).toObject(), root,
                                       QStringLiteral("%1, build %2").arg(where).arg(index), version));
    }
    package.insert(QStringLiteral("builds"), builds);
    return package;
}

} // namespace

void TReleaseRollback::rollBack(const QString& configurationPath, const QString& packageName, const QString& version,
                                const QByteArray& signingKeyPem, std::optional<qint64> serial)
{
    const QByteArray bytes = readAll(configurationPath);
    if (!isConfigurationDocument(bytes)) {
        throw TPackagingError(QStringLiteral("'%1' is not a configuration document").arg(configurationPath));
    }
    QJsonObject document = QJsonDocument::fromJson(bytes).object();
    const QString root = QFileInfo(configurationPath).absolutePath();
    bool found = false;
    QJsonArray packages = document.value(QStringLiteral("packages")).toArray();
    for (qsizetype index = 0; index < packages.size(); ++index) {
        const QJsonObject package = packages.at(index).toObject();
        // Every package entry with this name is rolled back, not only the first one.
        if (package.value(QStringLiteral("name")).toString() == packageName) {
            packages.replace(
                index, rolledBackPackage(package, root, QStringLiteral("package '%1'").arg(packageName), version));
            found = true;
        }
    }
    document.insert(QStringLiteral("packages"), packages);
    const QJsonObject launcher = document.value(QStringLiteral("launcher")).toObject();
    // The launcher entry is tried only when no package matched. If a package and the launcher
    // share a name, only the package is rolled back.
    if (!found && !launcher.isEmpty() && launcher.value(QStringLiteral("name")).toString() == packageName) {
        document.insert(QStringLiteral("launcher"),
                        rolledBackPackage(launcher, root, QStringLiteral("launcher"), version));
        found = true;
    }
    if (!found) {
        throw TPackagingError(QStringLiteral("'%1' has no package named '%2'").arg(configurationPath, packageName));
    }
    // Launchers that check signatures take only a document with a higher
    // serial than the one they hold.
    if (serial) {
        document.insert(QStringLiteral("serial"), *serial);
    } else if (!signingKeyPem.isEmpty() || document.contains(QStringLiteral("serial"))) {
        document.insert(QStringLiteral("serial"), TConfigurationWriter::nextSerial(configurationPath));
    }
    // Pinning runs on the finished document, after every URL is rewritten and the serial set, and
    // is told whether a key is given.
    TManifestPins::pin(document, root, !signingKeyPem.isEmpty());
    // Besides the configuration itself, this refreshes its ".gz" copy and writes or removes its
    // ".sig" file.
    writeReleaseDocument(configurationPath, QJsonDocument(document).toJson(QJsonDocument::Indented), signingKeyPem);
}

} // namespace korvane::packaging
