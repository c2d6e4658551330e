#include "configuration/launchersettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using korvane::launcher::TLauncherSettings;

namespace {

const QString EMBEDDED = QStringLiteral(":/settings/launchersettings.ini");

QVariant ms(qint64 value)
{
    return QVariant::fromValue<qlonglong>(value);
}

QVariant mib(quint64 value)
{
    return QVariant::fromValue<qulonglong>(value << 20);
}

QStringList urlTexts(const QList<QUrl>& urls)
{
    QStringList texts;
    for (const QUrl& url : urls) {
        texts << url.toString();
    }
    return texts;
}

// Every accessor by name, so that a table row can state any subset of them.
QVariantMap allValues(const TLauncherSettings& settings)
{
    return {
        {"configurationUrl", settings.configurationUrl()},
        {"configurationUrls", urlTexts(settings.configurationUrls())},
        {"cdnDiagnosticsTraceUrl", settings.cdnDiagnosticsTraceUrl()},
        {"appendNocacheToJsonFiles", settings.appendNocacheToJsonFiles()},
        {"packageSubdirectoryName", settings.packageSubdirectoryName()},
        {"packageSettingsdirectoryName", settings.packageSettingsdirectoryName()},
        {"packageFileName", settings.packageFileName()},
        {"installedPackageMarker", settings.installedPackageMarker()},
        {"partiallyInstalledPackageMarker", settings.partiallyInstalledPackageMarker()},
        {"assetFileName", settings.assetFileName()},
        {"accountGroupFileName", settings.accountGroupFileName()},
        {"waitNotificationTimeout", ms(settings.waitNotificationTimeout().count())},
        {"downloadErrorTimeout", ms(settings.downloadErrorTimeout().count())},
        {"clientStartTimeout", ms(settings.clientStartTimeout().count())},
        {"maxCachedChunks", settings.maxCachedChunks()},
        {"maxCachedChunkBytes", QVariant::fromValue<qulonglong>(settings.maxCachedChunkBytes())},
        {"maxConcurrentDownloads", settings.maxConcurrentDownloads()},
        {"skipVerification", settings.skipVerification()},
        {"fastScan", settings.fastScan()},
        {"ipV4Mode", settings.ipV4Mode()},
        {"configurationTransportTimeOut", ms(settings.configurationTransportTimeOut().count())},
        {"chunkTransportTimeOut", ms(settings.chunkTransportTimeOut().count())},
        {"retries", settings.retries()},
        {"chunkVerification", settings.chunkVerification()},
        {"releasePublicKeys", settings.releasePublicKeys()},
        {"proxy", settings.proxy()},
    };
}

// What a settings file without any key yields.
QVariantMap missingKeyValues()
{
    return {
        {"configurationUrl", QUrl()},
        {"configurationUrls", QStringList()},
        {"cdnDiagnosticsTraceUrl", QUrl()},
        {"appendNocacheToJsonFiles", false},
        {"packageSubdirectoryName", QString()},
        {"packageSettingsdirectoryName", QString()},
        // Marker names never stay empty: an empty one would name the package folder.
        {"packageFileName", "package.json"},
        {"installedPackageMarker", "package.json"},
        {"partiallyInstalledPackageMarker", "partial-package.json"},
        {"assetFileName", "assets.json"},
        {"accountGroupFileName", QString()},
        {"waitNotificationTimeout", ms(0)},
        {"downloadErrorTimeout", ms(0)},
        {"clientStartTimeout", ms(0)},
        {"maxCachedChunks", 100},
        {"maxCachedChunkBytes", mib(256)},
        {"maxConcurrentDownloads", 10},
        {"skipVerification", true},
        {"fastScan", true},
        {"ipV4Mode", true},
        {"configurationTransportTimeOut", ms(2000)},
        {"chunkTransportTimeOut", ms(10000)},
        {"retries", 5},
        {"chunkVerification", false},
        {"releasePublicKeys", QStringList()},
        {"proxy", QString()},
    };
}

QVariantMap with(QVariantMap values, const QVariantMap& changes)
{
    for (auto change = changes.cbegin(); change != changes.cend(); ++change) {
        Q_ASSERT(values.contains(change.key()));
        values.insert(change.key(), change.value());
    }
    return values;
}

} // namespace

class TestLauncherSettings : public QObject
{
    Q_OBJECT

private slots:
    void readsValues_data();
    void readsValues();

private:
    QTemporaryDir m_temporary;
};

void TestLauncherSettings::readsValues_data()
{
    // content is written to a file unless it is null, which means the compiled-in copy.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QVariantMap>("expected");

    QTest::newRow("embedded copy")
        << QByteArray()
        << with(missingKeyValues(),
                {
                    {"configurationUrl", QUrl("https://cdn.halvrin.com/launcher/hlvmetadata.json")},
                    {"configurationUrls", QStringList{"https://cdn.halvrin.com/launcher/hlvmetadata.json"}},
                    {"packageSubdirectoryName", "packages"},
                    {"packageSettingsdirectoryName", "KorvaneOnlineClient_Data/Data/Settings"},
                    {"packageFileName", "package.json"},
                    {"installedPackageMarker", "package.json"},
                    {"partiallyInstalledPackageMarker", "partial-package.json"},
                    {"assetFileName", "assets.json"},
                    {"accountGroupFileName", "accountgroup.json"},
                    {"waitNotificationTimeout", ms(500)},
                    {"downloadErrorTimeout", ms(10000)},
                    {"clientStartTimeout", ms(30000)},
                    {"chunkTransportTimeOut", ms(120000)},
                });

    QTest::newRow("only the configuration URL")
        << QByteArray("[URLS]\nlauncherConfiguration=https://127.0.0.1:8443/launcher/hlvmetadata.json\n")
        << with(missingKeyValues(),
                {{"configurationUrl", QUrl("https://127.0.0.1:8443/launcher/hlvmetadata.json")},
                 {"configurationUrls", QStringList{"https://127.0.0.1:8443/launcher/hlvmetadata.json"}}});
    QTest::newRow("several configuration URLs, in order")
        << QByteArray(
               "[URLS]\nlauncherConfiguration=https://a.test/h.json,  https://b.test/h.json https://c.test/h.json\n")
        << with(missingKeyValues(),
                {{"configurationUrl", QUrl("https://a.test/h.json")},
                 {"configurationUrls",
                  QStringList{"https://a.test/h.json", "https://b.test/h.json", "https://c.test/h.json"}}});

    QTest::newRow("file that is not INI") << QByteArray("\x01\x02 not [an ini = file") << missingKeyValues();
    QTest::newRow("empty file") << QByteArray("") << missingKeyValues();

    QTest::newRow("booleans: only empty, 0 and false in any case are false")
        << QByteArray("[URLS]\nappendNocacheToPackageUrls=yes\n"
                      "[OPTIONS]\nskipVerification=no\nfastScan=FaLsE\nipV4Mode=0\n"
                      "[DEBUG]\nchunkVerification=1\n")
        << with(missingKeyValues(),
                {{"appendNocacheToJsonFiles", true},
                 {"skipVerification", true},
                 {"fastScan", false},
                 {"ipV4Mode", false},
                 {"chunkVerification", true}});
    QTest::newRow("empty boolean is false")
        << QByteArray("[OPTIONS]\nskipVerification=\n") << with(missingKeyValues(), {{"skipVerification", false}});

    QTest::newRow("integers: text that is not a number reads 0")
        << QByteArray("[OPTIONS]\nmaxConcurrentDownloads=ten\nmaxCachedChunks=0x10\nretries=2\n"
                      "chunkTransportTimeOut=1.5\n[TIMING]\nwaitNotificationTimeout=250\n")
        << with(missingKeyValues(),
                {{"maxConcurrentDownloads", 0},
                 {"maxCachedChunks", 0},
                 {"retries", 2},
                 {"chunkTransportTimeOut", ms(0)},
                 {"waitNotificationTimeout", ms(250)}});

    // A budget of bytes held in memory, given in MiB; nothing below 0.
    QTest::newRow("held chunk memory in MiB") << QByteArray("[OPTIONS]\nmaxCachedChunkMiB=4096\n")
                                              << with(missingKeyValues(), {{"maxCachedChunkBytes", mib(4096)}});
    QTest::newRow("negative held chunk memory holds none")
        << QByteArray("[OPTIONS]\nmaxCachedChunkMiB=-5\n")
        << with(missingKeyValues(), {{"maxCachedChunkBytes", mib(0)}});

    QTest::newRow("semicolon starts a comment outside quotes")
        << QByteArray("[OPTIONS]\nretries=7 ; seven tries\n[DIRECTORIES]\npackages=\"games;x\"\n")
        << with(missingKeyValues(), {{"retries", 7}, {"packageSubdirectoryName", "games;x"}});

    QTest::newRow("marker names that are not plain file names fall back to the built-in ones")
        << QByteArray("[FILES]\npackageFile=.\npartialPackageFile=../partial.json\nassetFile=sub/assets.json\n")
        << missingKeyValues();
    QTest::newRow("plain marker names are kept")
        << QByteArray("[FILES]\npackageFile=full.json\npartialPackageFile=half.json\n")
        << with(missingKeyValues(),
                {{"packageFileName", "full.json"},
                 {"installedPackageMarker", "full.json"},
                 {"partiallyInstalledPackageMarker", "half.json"}});
    const QString key1 = "q0+Yb/3TJhd6Ee4l6y3m1mP2wJ9zAq8nXo6bR1sVt0E=";
    const QString key2 = "Z9ll/4oR+tXWkq1cHh3V8bq0s2mN5pE7uYv6aD2fG1w=";
    QTest::newRow("public keys: separated by commas or white space")
        << QByteArray("[SIGNING]\npublicKeys=" + key1.toLatin1() + ",   " + key2.toLatin1() + "\n")
        << with(missingKeyValues(), {{"releasePublicKeys", QStringList{key1, key2}}});
    QTest::newRow("public keys: a single one") << QByteArray("[SIGNING]\npublicKeys= " + key2.toLatin1() + "\n")
                                               << with(missingKeyValues(), {{"releasePublicKeys", QStringList{key2}}});

    // QSettings splits a value at commas: a password may hold one.
    QTest::newRow("proxy, a comma in its password")
        << QByteArray("[NETWORK]\nproxy= http://player:a,b@proxy.example:3128 \n")
        << with(missingKeyValues(), {{"proxy", "http://player:a,b@proxy.example:3128"}});

    QTest::newRow("group and key names are case-sensitive")
        << QByteArray("[options]\nretries=1\n[OPTIONS]\nRetries=2\n[FILES]\nassetFile=a.json\n")
        << with(missingKeyValues(), {{"assetFileName", "a.json"}});
}

void TestLauncherSettings::readsValues()
{
    QFETCH(QByteArray, content);
    QFETCH(QVariantMap, expected);

    QString path = EMBEDDED;
    if (!content.isNull()) {
        path = m_temporary.filePath(
            QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(':'), QLatin1Char('_')));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    const QVariantMap actual = allValues(TLauncherSettings(path));
    QCOMPARE(actual.keys(), expected.keys());
    for (auto value = expected.cbegin(); value != expected.cend(); ++value) {
        QVERIFY2(actual.value(value.key()) == value.value(),
                 qPrintable(QStringLiteral("%1: got '%2', expected '%3'")
                                .arg(value.key(), actual.value(value.key()).toString(), value.value().toString())));
    }
}

QTEST_GUILESS_MAIN(TestLauncherSettings)
#include "tst_launchersettings.moc"
