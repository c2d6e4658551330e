#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace korvane::test {

class TestHttpServer;

// A package object of the launcher configuration document.
class FixturePackage
{
public:
    explicit FixturePackage(const QString& name);

    // A null assetsUrl leaves the "assetsurl" key out.
    FixturePackage& build(const QString& os, const QString& architecture, const QString& url,
                          const QString& assetsUrl = QString());
    // Null dates leave their keys out.
    FixturePackage& maintenance(bool active, const QJsonValue& estimatedEnd = QJsonValue(),
                                const QJsonValue& startDate = QJsonValue());
    QJsonObject toJson() const { return m_package; }

private:
    QJsonObject m_package;
    QJsonArray m_builds;
};

// The launcher configuration document.
class FixtureConfiguration
{
public:
    FixtureConfiguration& launcher(const FixturePackage& package);
    FixtureConfiguration& package(const FixturePackage& package);
    FixtureConfiguration& hints(const QUrl& url);
    QByteArray toJson() const;

private:
    QJsonObject m_root;
    QJsonArray m_packages;
};

// A minimal package manifest with one file, and an asset manifest.
QByteArray fixturePackageManifest(const QString& version);
QByteArray fixtureAssetManifest(int version);
QByteArray fixtureHintsFeed(const QJsonArray& hints);

// What the launcher settings file next to a test executable holds.
struct FixtureSettings
{
    QUrl configurationUrl;
    bool appendNocache = false;
    int retries = 0;
    int configurationTransportTimeOutMs = 2000;
    QStringList publicKeys; // release signing keys; none: releases are not checked
};

// Writes launchersettings.ini into directory.
void writeFixtureSettings(const QString& directory, const FixtureSettings& settings);

// Serves a configuration document and its manifests and hints from the test
// server, under the same folder layout the launcher expects from its content host.
//
//     ContentFixture content(server);
//     content.serveConfiguration(FixtureConfiguration().package(
//         FixturePackage("Client").build("linux", "x86_64", "client/package.json")));
//     content.serve("/launcher/client/package.json", fixturePackageManifest("12"));
class ContentFixture
{
public:
    static const QString CONFIGURATION_PATH;

    explicit ContentFixture(TestHttpServer& server);

    QUrl configurationUrl() const;
    QUrl url(const QString& path) const;
    void serveConfiguration(const FixtureConfiguration& configuration);
    void serve(const QString& path, const QByteArray& body);

private:
    TestHttpServer& m_server;
};

} // namespace korvane::test
