/*
 * Builds the JSON bodies a launcher test serves (package objects, the configuration document
 * listing them, package and asset manifests, hints feeds) and writes the settings file that points
 * the launcher at them. FixturePackage and FixtureConfiguration are filled by chained calls that
 * return the same object. Each FixturePackage is turned into its JSON when it is handed over, so
 * changes made to a package afterwards do not reach a configuration already built from it.
 * ContentFixture then puts the compact bytes on a TestHttpServer, with the configuration always at
 * CONFIGURATION_PATH.
 */
#include "contentfixture.h"

#include "testhttpserver.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <stdexcept>

namespace korvane::test {

FixturePackage::FixturePackage(const QString& name)
{
    // Both keys start equal to the name.
    m_package.insert("name", name);
    m_package.insert("directoryname", name);
}

FixturePackage& FixturePackage::build(const QString& os, const QString& architecture, const QString& url,
                                      const QString& assetsUrl)
{
    QJsonObject build{{"os", os}, {"architecture", architecture}, {"url", url}};
    // Only a null string leaves the key out; an empty but non-null string still writes
    // "assetsurl": "".
    if (!assetsUrl.isNull()) {
        build.insert("assetsurl", assetsUrl);
    }
    // QJsonObject keeps its own copy of an array, so the list is kept in m_builds and written
    // again after each append. Two build() calls give a "builds" array of two objects.
    m_builds.append(build);
    m_package.insert("builds", m_builds);
    return *this;
}

FixturePackage& FixturePackage::maintenance(bool active, const QJsonValue& estimatedEnd, const QJsonValue& startDate)
{
    QJsonObject maintenance{{"active", active}};
    // The default QJsonValue is Null and leaves the key out, as does an explicit QJsonValue::Null.
    // A second call replaces the whole "maintenance" object.
    if (!estimatedEnd.isNull()) {
        maintenance.insert("estimatedEnd", estimatedEnd);
    }
    if (!startDate.isNull()) {
        maintenance.insert("startDate", startDate);
    }
    m_package.insert("maintenance", maintenance);
    return *this;
}

FixtureConfiguration& FixtureConfiguration::launcher(const FixturePackage& package)
{
    // A later call replaces the earlier launcher entry.
    m_root.insert("launcher", package.toJson());
    return *this;
}

FixtureConfiguration& FixtureConfiguration::package(const FixturePackage& package)
{
    // Kept in m_packages and written again after each append, as in build().
    m_packages.append(package.toJson());
    m_root.insert("packages", m_packages);
    return *this;
}

FixtureConfiguration& FixtureConfiguration::hints(const QUrl& url)
{
    m_root.insert("hints", url.toString());
    return *this;
}

QByteArray FixtureConfiguration::toJson() const
{
    // Keys that were never set are absent, so an untouched configuration gives "{}".
    return QJsonDocument(m_root).toJson(QJsonDocument::Compact);
}

QByteArray fixturePackageManifest(const QString& version)
{
    // One chunk and one file whose "chunks" list refers to that chunk by index 0. The file's size
    // and hash repeat the chunk's unpacked size and hash, and its path matches the manifest's
    // "executable".
    const QJsonObject chunk{{"url", "chunks/0001.lzma"},
                            {"packedsize", 10},
                            {"unpackedsize", 3},
                            {"unpackedhash", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}};
    const QJsonObject file{{"localfile", "Contents/MacOS/client"},
                           {"unpackedsize", 3},
                           {"unpackedhash", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                           {"executable", true},
                           {"chunks", QJsonArray{0}}};
    const QJsonObject manifest{{"version", version},
                               {"executable", "Contents/MacOS/client"},
                               {"chunks", QJsonArray{chunk}},
                               {"files", QJsonArray{file}}};
    return QJsonDocument(manifest).toJson(QJsonDocument::Compact);
}

QByteArray fixtureAssetManifest(int version)
{
    // Asset manifest with empty chunk and file lists; the version is a JSON number, not a string
    // as in the package manifest.
    return QJsonDocument(QJsonObject{{"version", version}, {"chunks", QJsonArray()}, {"files", QJsonArray()}})
        .toJson(QJsonDocument::Compact);
}

QByteArray fixtureHintsFeed(const QJsonArray& hints)
{
    return QJsonDocument(hints).toJson(QJsonDocument::Compact);
}

void writeFixtureSettings(const QString& directory, const FixtureSettings& settings)
{
    // Creates any missing parent folders first. An open failure throws instead of leaving a test
    // without settings.
    QDir().mkpath(directory);
    QFile file(QDir(directory).filePath("launchersettings.ini"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot write the fixture settings file");
    }
    // The two-string arg() fills %1 and %2 together; the following int arg() calls then fill %3
    // and %4, each taking the lowest marker left.
    const QString text = QStringLiteral("[URLS]\n"
                                        "launcherConfiguration=%1\n"
                                        "appendNocacheToPackageUrls=%2\n"
                                        "[DIRECTORIES]\npackages=packages\n"
                                        "[FILES]\npackageFile=package.json\n"
                                        "partialPackageFile=partial-package.json\nassetFile=assets.json\n"
                                        "[OPTIONS]\n"
                                        "retries=%3\n"
                                        "configurationTransportTimeOut=%4\n")
                             .arg(settings.configurationUrl.toString(), settings.appendNocache ? "true" : "false")
                             .arg(settings.retries)
                             .arg(settings.configurationTransportTimeOutMs);
    file.write(text.toUtf8());
    // The [SIGNING] section appears only when keys are given, joined by ", " on one line.
    if (!settings.publicKeys.isEmpty()) {
        file.write("[SIGNING]\npublicKeys=" + settings.publicKeys.join(", ").toUtf8() + "\n");
    }
}

const QString ContentFixture::CONFIGURATION_PATH = QStringLiteral("/launcher/hlvmetadata.json");

ContentFixture::ContentFixture(TestHttpServer& server) : m_server(server) { }

QUrl ContentFixture::configurationUrl() const
{
    return m_server.url(CONFIGURATION_PATH);
}

QUrl ContentFixture::url(const QString& path) const
{
    return m_server.url(path);
}

void ContentFixture::serveConfiguration(const FixtureConfiguration& configuration)
{
    serve(CONFIGURATION_PATH, configuration.toJson());
}

void ContentFixture::serve(const QString& path, const QByteArray& body)
{
    m_server.setResponse(path, TestHttpResponse::ok(body));
}

} // namespace korvane::test
