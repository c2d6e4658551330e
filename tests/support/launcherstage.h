#pragma once

// A local stage for the whole launcher: the sample client published as a
// client package installed automatically, a configuration document naming it,
// and funnel and survey endpoints, all served by one loopback test server.

#include "localmachine.h"
#include "packagetree.h"
#include "testhttpserver.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace korvane::test {

class LauncherStage
{
public:
    static inline const QString CLIENT_EXECUTABLE = QStringLiteral("bin/KorvaneOnlineClient");
    static inline const QStringList CLIENT_PARAMETERS{QStringLiteral("--realm=eu"), QStringLiteral("two words")};

    LauncherStage(TestHttpServer& server, QString folder) : m_server(server), m_folder(std::move(folder))
    {
        m_server.setResponse("/funnel", TestHttpResponse::ok(R"({"ok":true})"));
        m_server.setResponse("/survey", TestHttpResponse::ok(R"({"ok":true})"));
    }

    // A client stand-in that only appends one line per start, its arguments
    // separated by tabs, to the file named by CLIENT_STARTS_VARIABLE.
    static inline const char* const CLIENT_STARTS_VARIABLE = "KORVANE_TEST_CLIENT_STARTS";
    static QByteArray startCountingClient()
    {
        return R"SH(#!/bin/sh
(IFS="$(printf '\t')"; printf '%s\n' "$*") >>"$KORVANE_TEST_CLIENT_STARTS"
)SH";
    }

    // Publishes the sample client (or the given executable in its place) at
    // version into /client/ and serves it.
    bool publishClient(const QString& version, const QByteArray& executable = QByteArray())
    {
        const QString source = m_folder + "/source-" + version;
        writeTreeFile(source, CLIENT_EXECUTABLE,
                      executable.isEmpty() ? readAll(binaryPath("tools/sampleclient/KorvaneOnlineClient")) : executable,
                      true);
        writeTreeFile(source, "KorvaneOnlineClient_Data/data.pak", mixedBytes(200000, version.toUInt()));
        writeTreeFile(source, "KorvaneOnlineClient_Data/Data/version.txt", version.toUtf8());
        if (!publishPackage(source, wwwFolder(version) + "/client", version, CLIENT_EXECUTABLE, CLIENT_PARAMETERS)) {
            return false;
        }
        serveClient(version);
        return true;
    }

    // Serves again a version published earlier.
    void serveClient(const QString& version) { serveFolder(wwwFolder(version)); }

    // Serves every file below www under its relative path.
    void serveFolder(const QString& www)
    {
        QDirIterator files(www, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            m_server.setResponse("/" + QDir(www).relativeFilePath(path), TestHttpResponse::ok(readAll(path)));
        }
    }

    // The served paths of a published version's chunks.
    QStringList clientChunkPaths(const QString& version) const
    {
        QStringList paths;
        for (const QString& chunk : filesBelow(wwwFolder(version) + "/client/chunks")) {
            paths << "/client/chunks/" + chunk;
        }
        return paths;
    }

    QString wwwFolder(const QString& version) const { return m_folder + "/www-" + version; }

    // The configuration document with the given client packages (name ->
    // directory name), every one installed automatically from /client/.
    QByteArray configuration(const QList<QPair<QString, QString>>& packages = {{"Client", "Client"}}) const
    {
        return QJsonDocument(configurationObject(packages)).toJson(QJsonDocument::Compact);
    }

    QJsonObject configurationObject(const QList<QPair<QString, QString>>& packages = {{"Client", "Client"}}) const
    {
        QJsonArray list;
        for (const auto& [name, directory] : packages) {
            list.append(QJsonObject{{"name", name},
                                    {"directoryname", directory},
                                    {"installautomatically", true},
                                    {"builds",
                                     QJsonArray{QJsonObject{{"os", localOperatingSystemName()},
                                                            {"architecture", localArchitectureName()},
                                                            {"url", "client/package.json"}}}}});
        }
        return QJsonObject{{"packages", list},
                           {"funnel", m_server.url("/funnel").toString()},
                           {"hardwaresurvey", m_server.url("/survey").toString()}};
    }

    void serveConfiguration(const QByteArray& document, int delayMs = 0)
    {
        TestHttpResponse response = TestHttpResponse::ok(document);
        response.delayBeforeHeadersMs = delayMs;
        m_server.setResponse("/hlvmetadata.json", response);
    }

    QUrl configurationUrl() const { return m_server.url("/hlvmetadata.json"); }

    // The funnel steps received so far, in the order they arrived.
    QStringList funnelSteps() const
    {
        QStringList steps;
        for (const TestHttpRequest& request : m_server.requests("/funnel")) {
            steps << QJsonDocument::fromJson(request.body).object().value("step").toString();
        }
        return steps;
    }

    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    TestHttpServer& m_server;
    QString m_folder;
};

} // namespace korvane::test
