/*
 * Suites derive from THandlerHarness and call setUpHome before anything reads a standard path,
 * then setUp for each test, then createHandler; tearDown releases everything again. createHandler
 * writes the settings file, then builds the filesystem helper, network access manager, recording
 * pool and handler in that order. TRecordingPool sits between the handler and the real pool and
 * keeps every submission before passing it on. Each handler signal is appended to m_signals by
 * name, some with their argument attached. loadConfiguration, loadManifests and settle wait on
 * that list, or on the pool, before a test goes on.
 */
#pragma once

// Shared set-up of the configuration handler suites: a loopback content server,
// a settings file pointing at it, the pool and the handler, and a record of the
// handler's signals in the order they came.

#include "configuration/launcherconfigurationhandler.h"
#include "configuration/launcherconfigurationreader.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/packageconfigurationreader.h"
#include "contentfixture.h"
#include "localmachine.h"
#include "shared/downloadpool.h"
#include "shared/qnetworkaccessmanagerwrapper.h"
#include "testhttpserver.h"

#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace korvane::test {

// Returns "macos" on a Windows machine and "windows" everywhere else, so a build made with it
// never has the local OS name.
inline QString otherOs()
{
    return localOperatingSystemName() == "windows" ? "macos" : "windows";
}

// A client package with one build for this machine.
inline FixturePackage localPackage(const QString& name, const QString& url, const QString& assetsUrl = QString())
{
    // The assets URL defaults to an empty string, which gives a build without an assets manifest.
    return FixturePackage(name).build(localOperatingSystemName(), localArchitectureName(), url, assetsUrl);
}

// Records what is submitted, so tests see order, retries and time-outs.
class TRecordingPool : public shared::TDownloadPool
{
public:
    using TDownloadPool::TDownloadPool;

    // One entry per Submit call, with its arguments as given, so tests can check the retries and
    // time-outs the handler asked for.
    struct TSubmit
    {
        QUrl url;
        int retries;
        shared::TMilliseconds timeout;
        shared::TTransferLimits limits;
    };

    void Submit(const QUrl& url, int retries, shared::TMilliseconds timeout,
                const shared::TTransferLimits& limits = {}) override
    {
        // The call is recorded before it is forwarded, so the list keeps the order of the calls
        // even when forwarding fails at once.
        submits.push_back({url, retries, timeout, limits});
        TDownloadPool::Submit(url, retries, timeout, limits);
    }

    // Same order as submits; a URL submitted twice appears twice.
    QList<QUrl> submittedUrls() const
    {
        QList<QUrl> urls;
        for (const TSubmit& submit : submits) {
            urls << submit.url;
        }
        return urls;
    }

    std::vector<TSubmit> submits;
};

class THandlerHarness
{
protected:
    using TLauncherConfigurationHandler = korvane::launcher::TLauncherConfigurationHandler;

    // Every standard location lives in a throw-away home.
    void setUpHome()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qunsetenv("XDG_DATA_HOME");
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("Halvrin GmbH"));
        QCoreApplication::setApplicationName(QStringLiteral("Korvane Online"));
    }

    void setUp()
    {
        // A new server, content set and executable folder for each test, so responses and settings
        // files from one test never reach the next.
        m_pServer = std::make_unique<TestHttpServer>();
        m_pContent = std::make_unique<ContentFixture>(*m_pServer);
        m_pExecutableDir = std::make_unique<QTemporaryDir>();
        // Removes the application data left by the previous test, so nothing it stored can be read
        // again.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        m_signals.clear();
    }

    void tearDown()
    {
        // Released in reverse order of dependence: the handler holds the pool and the helper, the
        // pool wraps the manager, and the content serves through the server, which goes last.
        m_pHandler.reset();
        m_pPool.reset();
        m_pFilesystem.reset();
        m_pManager.reset();
        m_pContent.reset();
        m_pServer.reset();
    }

    // Retries 0 keep failures quick; the time-out is what the settings file says.
    void createHandler(bool appendNocache = false)
    {
        FixtureSettings settings;
        settings.configurationUrl = m_pContent->configurationUrl();
        settings.appendNocache = appendNocache;
        settings.retries = 0;
        settings.configurationTransportTimeOutMs = 3000;
        // The settings file goes into the executable folder; the filesystem helper below is given
        // a "launcher" path in that same folder.
        writeFixtureSettings(m_pExecutableDir->path(), settings);

        m_pFilesystem =
            std::make_shared<korvane::launcher::TLauncherFilesystemHelper>(m_pExecutableDir->filePath("launcher"));
        m_pManager = std::make_shared<QNetworkAccessManager>();
        m_pPool = std::make_shared<TRecordingPool>(
            6, std::make_shared<shared::QNetworkAccessManagerWrapper>(m_pManager), nullptr, true);
        m_pHandler = std::make_unique<TLauncherConfigurationHandler>(m_pPool, m_pFilesystem);

        TLauncherConfigurationHandler* handler = m_pHandler.get();
        // record builds a slot that appends a fixed name. Every connection uses the handler as its
        // context, so all of them end when the handler is destroyed.
        auto record = [this](const char* name) { return [this, name]() { m_signals << name; }; };
        QObject::connect(handler, &TLauncherConfigurationHandler::mainConfigurationLoaded, handler,
                         record("mainConfigurationLoaded"));
        QObject::connect(handler, &TLauncherConfigurationHandler::mainConfigurationDownloadFailed, handler,
                         record("mainConfigurationDownloadFailed"));
        QObject::connect(handler, &TLauncherConfigurationHandler::diskAccessFailed, handler,
                         [this](const QString& text) { m_signals << "diskAccessFailed:" + text; });
        QObject::connect(handler, &TLauncherConfigurationHandler::packageConfigurationDownloadsFinished, handler,
                         record("packageConfigurationDownloadsFinished"));
        QObject::connect(handler, &TLauncherConfigurationHandler::hintAreaDataReceived, handler,
                         [this](const shared::THint& hint) { m_signals << "hintAreaDataReceived:" + hint.title(); });
        QObject::connect(handler, &TLauncherConfigurationHandler::hintsAreaDataReceived, handler,
                         [this](const std::vector<shared::THint>& hints) {
                             m_signals << "hintsAreaDataReceived:" + QString::number(hints.size());
                         });
        QObject::connect(handler, &TLauncherConfigurationHandler::maintenanceStateChanged, handler,
                         record("maintenanceStateChanged"));
    }

    void loadConfiguration(const FixtureConfiguration& configuration)
    {
        m_pContent->serveConfiguration(configuration);
        m_pHandler->loadMainConfiguration();
        // The load must produce mainConfigurationLoaded and nothing besides it; the list is then
        // cleared so the next step starts empty.
        QTRY_COMPARE(m_signals, QStringList{"mainConfigurationLoaded"});
        m_signals.clear();
    }

    void loadManifests()
    {
        m_pHandler->loadPackageConfigurationsOfSameArchitectureAndOS();
        // Waits for the first signal only, then demands that it is the only one.
        QTRY_VERIFY(!m_signals.isEmpty());
        QCOMPARE(m_signals, QStringList{"packageConfigurationDownloadsFinished"});
        // Nothing more may follow.
        QTest::qWait(50);
        QCOMPARE(m_signals, QStringList{"packageConfigurationDownloadsFinished"});
        m_signals.clear();
    }

    // Waits until every download of the pool has been reported, then a little
    // longer, so that a signal that should not come would have come.
    void settle()
    {
        // The literal is cast to quint64 because QTRY_COMPARE compares values of the same type.
        QTRY_COMPARE(m_pPool->getNumberOfUnfinishedDownloads(), quint64(0));
        QTest::qWait(20);
    }

    QTemporaryDir m_home;
    std::unique_ptr<TestHttpServer> m_pServer;
    std::unique_ptr<ContentFixture> m_pContent;
    std::unique_ptr<QTemporaryDir> m_pExecutableDir;
    std::shared_ptr<QNetworkAccessManager> m_pManager;
    std::shared_ptr<TRecordingPool> m_pPool;
    std::shared_ptr<korvane::launcher::TLauncherFilesystemHelper> m_pFilesystem;
    std::unique_ptr<TLauncherConfigurationHandler> m_pHandler;
    QStringList m_signals;
};

} // namespace korvane::test
