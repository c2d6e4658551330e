/*
 * Writes SHA-256 digests of the manifests a configuration document names into the document itself.
 * pin visits the launcher package and each entry of packages, pinPackage visits each build, and
 * pinBuild hashes the file that each present, relative URL key names below the folder. It stores
 * the lowercase hex under the paired digest key. Qt JSON values are taken out as copies, so every
 * level is changed and then inserted back. When required is false, URLs that cannot be pinned and
 * files that cannot be opened are skipped, but a read failure after opening throws either way.
 */
#include "manifestpins.h"

#include "packagingerror.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QUrl>

namespace korvane::packaging {

namespace {

void pinBuild(QJsonObject& build, const QString& where, const QDir& folder, bool required)
{
    for (const auto& [urlKey, digestKey] :
         {std::pair{QStringLiteral("url"), QStringLiteral("sha256")},
          std::pair{QStringLiteral("assetsurl"), QStringLiteral("assetssha256")},
          std::pair{QStringLiteral("previousurl"), QStringLiteral("previoussha256")},
          std::pair{QStringLiteral("previousassetsurl"), QStringLiteral("previousassetssha256")},
          std::pair{QStringLiteral("preloadurl"), QStringLiteral("preloadsha256")}}) {
        // An absent URL key leaves its digest key as it was.
        if (!build.contains(urlKey)) {
            continue;
        }
        const QString text = build.value(urlKey).toString();
        const QUrl url(text);
        // The file is found from the URL's path alone, so a query or fragment, like a scheme or
        // host, cannot be matched to a local file.
        if (!url.isRelative() || url.hasQuery() || url.hasFragment()) {
            if (required) {
                throw TPackagingError(QStringLiteral("%1: \"%2\" must be a path relative to the configuration to be "
                                                     "pinned in a signed configuration, not '%3'")
                                          .arg(where, urlKey, text));
            }
            continue;
        }
        QFile manifest(folder.filePath(url.path()));
        if (!manifest.open(QIODevice::ReadOnly)) {
            if (required) {
                throw TPackagingError(QStringLiteral("%1: cannot pin '%2' (publish the package before its signed "
                                                     "configuration): %3")
                                          .arg(where, manifest.fileName(), manifest.errorString()));
            }
            continue;
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!hash.addData(&manifest)) {
            throw TPackagingError(
                QStringLiteral("%1: cannot read '%2': %3").arg(where, manifest.fileName(), manifest.errorString()));
        }
        // Hex of the 32-byte digest gives 64 lowercase characters and replaces any earlier digest.
        build.insert(digestKey, QString::fromLatin1(hash.result().toHex()));
    }
}

void pinPackage(QJsonObject& package, const QString& where, const QDir& folder, bool required)
{
    // A missing or non-array builds value reads as an empty array, and the insert after the loop
    // then gives the package an empty builds array.
    QJsonArray builds = package.value(QStringLiteral("builds")).toArray();
    for (qsizetype index = 0; index < builds.size(); ++index) {
        QJsonObject build = builds.at(index).toObject();
        // Example: the third build of package 1 is reported as "package 1, build 2".
        pinBuild(build, QStringLiteral("%1, build %2").arg(where).arg(index), folder, required);
        builds.replace(index, build);
    }
    package.insert(QStringLiteral("builds"), builds);
}

} // namespace

void TManifestPins::pin(QJsonObject& document, const QString& folder, bool required)
{
    const QDir base(folder);
    // The launcher is only pinned when present; unlike packages, it is not added when missing.
    if (document.contains(QStringLiteral("launcher"))) {
        QJsonObject launcher = document.value(QStringLiteral("launcher")).toObject();
        pinPackage(launcher, QStringLiteral("launcher"), base, required);
        document.insert(QStringLiteral("launcher"), launcher);
    }
    // As with builds, a document without packages gets back an empty packages array.
    QJsonArray packages = document.value(QStringLiteral("packages")).toArray();
    for (qsizetype index = 0; index < packages.size(); ++index) {
        QJsonObject package = packages.at(index).toObject();
        pinPackage(package, QStringLiteral("package %1").arg(index), base, required);
        packages.replace(index, package);
    }
    document.insert(QStringLiteral("packages"), packages);
}

} // namespace korvane::packaging
