// "Report a problem": one file with the log, the version, the survey and the
// settings in use, never a credential or account data, in the reports folder,
// which is then shown; a folder that cannot be written is said so.
#include "testsupport.h"
#include "windowfixture.h"

#include "configuration/launcherfilesystemhelper.h"
#include "configuration/launcherusersettings.h"
#include "configuration/launcherversion.h"
#include "ui/problemreport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace korvane::launcher;

namespace {

// This value occurs in the fixture's data only where a case plants it, so finding no trace of it
// in a report shows it was removed.
const QString SECRET = QStringLiteral("Zq7SECRETvalue42");

// A launcher folder with its settings file and a data folder with a log.
struct TReportFixture
{
    // Writes a settings file with a URL, an option and any extraSettings lines, gives the helper a
    // data folder for the log, and sets a survey document the report must contain.
    explicit TReportFixture(const QByteArray& extraSettings = {})
    {
        korvane::test::writeFile(folder.filePath("launcher/launchersettings.ini"),
                                 "[URLS]\nlauncherConfiguration=https://cdn.example.test/launcher/hlvmetadata.json\n"
                                 "[OPTIONS]\nmaxConcurrentDownloads=7\n" +
                                     extraSettings);
        filesystem = std::make_shared<TLauncherFilesystemHelper>(folder.filePath("launcher/launcher"));
        filesystem->setWritableBaseDirectory(folder.filePath("data"));
        QDir().mkpath(folder.filePath("data"));
        reporter = std::make_unique<TProblemReporter>(filesystem);
        reporter->setSurveyDocument(R"({"clientID":"machine-1","cpu":{"brandName":"Test CPU"}})");
    }

    void writeLog(const QByteArray& lines) { korvane::test::writeFile(filesystem->getLogFilePath(), lines); }

    // Writes a report and waits for its end; the file's text, empty on failure.
    QString report()
    {
        // The spies are connected before writeReport, so a signal emitted during the call itself
        // is still caught.
        QSignalSpy written(reporter.get(), &TProblemReporter::reportWritten);
        QSignalSpy failed(reporter.get(), &TProblemReporter::reportFailed);
        reporter->writeReport();
        // Waits up to 10 s for either signal; a timeout and a failure both return an empty string,
        // so callers treat non-empty text as success.
        if (!QTest::qWaitFor([&] { return written.count() + failed.count() > 0; }, 10000) || written.isEmpty()) {
            return QString();
        }
        // The first argument of reportWritten is the path of the written report.
        QFile file(written.first().first().toString());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir folder;
    std::shared_ptr<TLauncherFilesystemHelper> filesystem;
    std::unique_ptr<TProblemReporter> reporter;
};

} // namespace

class ProblemReportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        korvane::test::isolateUserSettings(m_home);
        // Replaces the folder opener with one that records paths, so cases can check what would be
        // shown without opening anything.
        TProblemReporter::setFolderOpener([this](const QString& folder) { m_opened << folder; });
    }

    void init()
    {
        // Each case starts with empty user settings and no opened folders, so a limit or stored
        // credential from one case cannot reach the next.
        shared::openLauncherUserSettings()->clear();
        m_opened.clear();
    }

    // What support needs is in the file, and the folder holding it is shown.
    void reportHoldsLogVersionSurveyAndSettings()
    {
        TReportFixture fixture;
        // Stored in user settings, so the report must cover the user's settings as well as the
        // launcher's file.
        setDownloadRateLimitSetting(2000000);
        fixture.writeLog("2026-12-13 10:00:00 (main.cpp:1) Info: Loaded translation for language: de\n");
        const QString report = fixture.report();
        QVERIFY(!report.isEmpty());
        QVERIFY(report.contains("Launcher version: " + LAUNCHER_VERSION));
        QVERIFY(report.contains("Loaded translation for language: de"));
        QVERIFY(report.contains("\"brandName\": \"Test CPU\""));
        QVERIFY(report.contains("downloadRateLimit = 2000000"));
        QVERIFY(report.contains("maxConcurrentDownloads = 7"));
        QVERIFY(report.contains("launcherConfiguration = https://cdn.example.test/launcher/hlvmetadata.json"));
        // Exactly one folder is shown, the reports folder, and it holds exactly one file.
        QCOMPARE(m_opened, QStringList{fixture.reporter->reportsFolder()});
        QCOMPARE(QDir(fixture.reporter->reportsFolder()).entryList(QDir::Files).size(), 1);
    }

    // A credential wherever the launcher may hold or have logged one never
    // reaches the file; the text around it does.
    void credentialNeverReachesTheReport_data()
    {
        // Each row plants the secret in one place: settings lines that replace the fixture's, a
        // log line, a user setting key, or a secret registered with addSecret. kept is nearby text
        // that must survive, which shows that only the credential is cut.
        QTest::addColumn<QByteArray>("settingsLines");
        QTest::addColumn<QByteArray>("logLine");
        QTest::addColumn<QString>("storeKey");
        QTest::addColumn<bool>("accountSecret");
        QTest::addColumn<QString>("kept");

        const QByteArray secret = SECRET.toUtf8();
        QTest::newRow("password in the configuration URL")
            << "[URLS]\nlauncherConfiguration=https://player:" + secret + "@cdn.example.test/m.json\n"
            << QByteArray() << QString() << false << "cdn.example.test/m.json";
        QTest::newRow("password in the proxy setting")
            << "[NETWORK]\nproxy=http://player:" + secret + "@proxy.example.test:3128\n"
            << QByteArray() << QString() << false << "@proxy.example.test:3128";
        QTest::newRow("token in a logged query")
            << QByteArray() << "Info: GET https://cdn.example.test/c?id=3&token=" + secret + "\n"
            << QString() << false << "cdn.example.test/c?id=3";
        QTest::newRow("password in logged JSON")
            << QByteArray() << "Info: Funnel response received: {\"password\": \"" + secret + "\", \"ok\": true}\n"
            << QString() << false << "\"ok\": true";
        QTest::newRow("authorization header in the log")
            << QByteArray() << "Debug: Authorization: Bearer " + secret + "\n"
            << QString() << false << "Debug:";
        // This line has no marker such as password or token, so the secret can be taken out only
        // because it was registered with addSecret.
        QTest::newRow("account key logged as it is") << QByteArray() << "Info: account group " + secret + " loaded\n"
                                                     << QString() << true << "loaded";
        QTest::newRow("credential stored in the user settings")
            << QByteArray() << QByteArray() << QStringLiteral("accessToken") << false << "language = ";
    }

    void credentialNeverReachesTheReport()
    {
        QFETCH(QByteArray, settingsLines);
        QFETCH(QByteArray, logLine);
        QFETCH(QString, storeKey);
        QFETCH(bool, accountSecret);
        QFETCH(QString, kept);

        // The fixture's own settings file is replaced by settingsLines when given.
        TReportFixture fixture;
        // The reporter is rebuilt on the new settings file, since the fixture's one was made from
        // the old file.
        if (!settingsLines.isEmpty()) {
            korvane::test::writeFile(fixture.folder.filePath("launcher/launchersettings.ini"), settingsLines);
            fixture.filesystem =
                std::make_shared<TLauncherFilesystemHelper>(fixture.folder.filePath("launcher/launcher"));
            fixture.filesystem->setWritableBaseDirectory(fixture.folder.filePath("data"));
            fixture.reporter = std::make_unique<TProblemReporter>(fixture.filesystem);
        }
        fixture.writeLog("2026-12-13 10:00:00 (x.cpp:1) " + logLine);
        if (!storeKey.isEmpty()) {
            shared::openLauncherUserSettings()->setValue(storeKey, SECRET);
        }
        if (accountSecret) {
            fixture.reporter->addSecret(SECRET);
        }
        const QString report = fixture.report();
        QVERIFY(!report.isEmpty());
        QVERIFY2(!report.contains(SECRET), qPrintable(report));
        // A ten-character slice is checked as well, so a secret that is only partly masked still
        // fails.
        QVERIFY2(!report.contains(SECRET.mid(2, 10)), "part of the secret left");
        QVERIFY2(report.contains(kept), qPrintable(report));
    }

    // Only the end of a long log is kept, starting at a whole line.
    void longLogKeepsItsEnd()
    {
        TReportFixture fixture;
        QByteArray log;
        const QByteArray line(99, 'x');
        // Adds 100-byte lines (99 x plus newline) until the log is larger than LOG_TAIL_BYTES, so
        // the cut falls inside the repeated lines.
        while (log.size() <= problemreport::LOG_TAIL_BYTES) {
            log += line + '\n';
        }
        log += "last line\n";
        fixture.writeLog("first line\n" + log);
        const QString report = fixture.report();
        // The partial line at the cut is dropped and the gap is marked, so a whole 99-character
        // line follows the marker.
        QVERIFY(report.contains("(earlier lines left out)\n" + QString::fromLatin1(line) + '\n'));
        QVERIFY(report.endsWith("last line\n"));
        QVERIFY(!report.contains("first line"));
    }

    // A reports folder that cannot be made fails with the folder and a reason,
    // and shows nothing.
    void unwritableFolderFails()
    {
        TReportFixture fixture;
        // A plain file at the reports folder's path makes creating the folder fail.
        korvane::test::writeFile(fixture.reporter->reportsFolder(), "a file where the folder belongs");
        QSignalSpy failed(fixture.reporter.get(), &TProblemReporter::reportFailed);
        QVERIFY(fixture.report().isEmpty());
        QCOMPARE(failed.count(), 1);
        // The failure signal carries the folder path and a non-empty reason.
        QCOMPARE(failed.first().at(0).toString(), fixture.reporter->reportsFolder());
        QVERIFY(!failed.first().at(1).toString().isEmpty());
        QVERIFY(m_opened.isEmpty());
    }

private:
    // m_home holds the isolated user settings; m_opened collects the folders passed to the
    // recording opener.
    QTemporaryDir m_home;
    QStringList m_opened;
};

QTEST_MAIN(ProblemReportTest)
#include "tst_problemreport.moc"
