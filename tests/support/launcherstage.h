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

    // Publishes the sample client at version into /client/ and serves it.
    bool publishClient(const QString& version)
    {
        const QString source = m_folder + "/source-" + version;
        writeTreeFile(source, CLIENT_EXECUTABLE, readAll(binaryPath("tools/sampleclient/KorvaneOnlineClient")), true);
        writeTreeFile(source, "KorvaneOnlineClient_Data/data.pak", mixedBytes(200000, version.toUInt()));
        writeTreeFile(source, "KorvaneOnlineClient_Data/Data/version.txt", version.toUtf8());
        const QString www = m_folder + "/www-" + version;
        if (!publishPackage(source, www + "/client", version, CLIENT_EXECUTABLE, CLIENT_PARAMETERS)) {
            return false;
        }
        QDirIterator files(www, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            m_server.setResponse("/" + QDir(www).relativeFilePath(path), TestHttpResponse::ok(readAll(path)));
        }
        return true;
    }

    // The configuration document with the given client packages (name ->
    // directory name), every one installed automatically from /client/.
    QByteArray configuration(const QList<QPair<QString, QString>>& packages = {{"Client", "Client"}}) const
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
        return QJsonDocument(QJsonObject{{"packages", list},
                                         {"funnel", m_server.url("/funnel").toString()},
                                         {"hardwaresurvey", m_server.url("/survey").toString()}})
            .toJson(QJsonDocument::Compact);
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
