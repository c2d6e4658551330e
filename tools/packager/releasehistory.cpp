/*
 * Reads and rewrites a package folder's release history: a JSON object whose "releases" array
 * lists each kept version with its manifest file names. read checks every entry before it returns
 * any. record rereads the file, drops any entry of the same version, appends the new one and
 * writes the whole file again with writeFileAtomically. keptName derives the versioned file names
 * that these entries point at.
 */
#include "releasehistory.h"

#include "atomicwrite.h"
#include "packagingerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace korvane::packaging {

const QString TReleaseHistory::FILE_NAME = QStringLiteral("releases.json");

QString TReleaseHistory::keptName(const QString& manifestName, const QString& version)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._+-]"));
    QString safeVersion = version;
    safeVersion.replace(unsafe, QStringLiteral("_"));
    const QFileInfo name(manifestName);
    const QString suffix = name.suffix();
    // Only the last suffix is split off. "package.json" with version "1.2 beta" gives
    // "package-1.2_beta.json", and a name without a dot, such as "manifest", gives
    // "manifest-1.2_beta".
    const QString stem = suffix.isEmpty() ? manifestName : manifestName.chopped(suffix.size() + 1);
    return stem + QLatin1Char('-') + safeVersion + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

std::vector<TRelease> TReleaseHistory::read(const QString& folder)
{
    const QString path = QDir(folder).filePath(FILE_NAME);
    QFile file(path);
    // A missing file means no releases yet rather than an error, so the first record starts from
    // an empty list.
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw TPackagingError(QStringLiteral("Cannot read '%1': %2").arg(path, file.errorString()));
    }
    // JSON that does not parse yields a null document, which fails the isObject test below and is
    // reported as not a release history.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject() || !document.object().value(QStringLiteral("releases")).isArray()) {
        throw TPackagingError(QStringLiteral("'%1' is not a release history").arg(path));
    }
    std::vector<TRelease> releases;
    for (const QJsonValue& value : document.object().value(QStringLiteral("releases")).toArray()) {
        const QJsonObject entry = value.toObject();
        TRelease release;
        release.version = entry.value(QStringLiteral("version")).toString();
        release.packageManifest = entry.value(QStringLiteral("package")).toString();
        release.assetManifest = entry.value(QStringLiteral("assets")).toString();
        // Only plain names in the same folder: the history never points elsewhere.
        for (const QString& name : {release.packageManifest, release.assetManifest}) {
            // A leading '.' refuses ".." as well as hidden names. An empty asset name passes this
            // test, because it means the release has no asset manifest.
            if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.startsWith('.')) {
                throw TPackagingError(QStringLiteral("'%1' names the file '%2' outside its folder").arg(path, name));
            }
        }
        if (release.packageManifest.isEmpty()) {
            throw TPackagingError(QStringLiteral("'%1' has a release without a manifest").arg(path));
        }
        releases.push_back(release);
    }
    return releases;
}

void TReleaseHistory::record(const QString& folder, const TRelease& release)
{
    std::vector<TRelease> releases = read(folder);
    // Removing by version before appending moves a republished version to the end. The list stays
    // in publish order with at most one entry per version.
    releases.erase(std::remove_if(releases.begin(), releases.end(),
                                  [&release](const TRelease& known) { return known.version == release.version; }),
                   releases.end());
    releases.push_back(release);
    QJsonArray array;
    for (const TRelease& entry : releases) {
        QJsonObject object{{QStringLiteral("version"), entry.version},
                           {QStringLiteral("package"), entry.packageManifest}};
        // "assets" is written only when set. read turns a missing key into an empty string, so a
        // release without assets survives a read and a record unchanged.
        if (!entry.assetManifest.isEmpty()) {
            object.insert(QStringLiteral("assets"), entry.assetManifest);
        }
        array.append(object);
    }
    writeFileAtomically(QDir(folder).filePath(FILE_NAME),
                        QJsonDocument(QJsonObject{{QStringLiteral("releases"), array}}).toJson());
}

} // namespace korvane::packaging
