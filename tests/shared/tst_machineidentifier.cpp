#include "shared/machineidentifier.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QtTest>

using shared::TMachineIdentifier;

class TestMachineIdentifier : public QObject
{
    Q_OBJECT

private slots:
    void operatingSystem_data();
    void operatingSystem();
    void architecture_data();
    void architecture();
    void thisMachine();
    void identifierDigest();
    void identifierIsKeptForTheProcess();
};

void TestMachineIdentifier::operatingSystem_data()
{
    QTest::addColumn<QString>("productType");
    QTest::addColumn<QString>("kernelType");
    QTest::addColumn<int>("code");

    QTest::newRow("windows") << "windows"
                             << "winnt" << 1;
    QTest::newRow("Windows is not recognised") << "Windows"
                                               << "winnt" << 0;
    QTest::newRow("macos") << "macos"
                           << "darwin" << 2;
    QTest::newRow("osx") << "osx"
                         << "darwin" << 2;
    QTest::newRow("darwin") << "darwin"
                            << "darwin" << 2;
    QTest::newRow("linux distribution") << "debian"
                                        << "linux" << 3;
    QTest::newRow("android kernel") << "android"
                                    << "linux" << 3;
    QTest::newRow("Linux kernel text") << "debian"
                                       << "Linux" << 0;
    QTest::newRow("other") << "freebsd"
                           << "freebsd" << 0;
}

void TestMachineIdentifier::operatingSystem()
{
    QFETCH(QString, productType);
    QFETCH(QString, kernelType);
    QFETCH(int, code);
    QCOMPARE(int(TMachineIdentifier::operatingSystemFor(productType, kernelType)), code);
}

void TestMachineIdentifier::architecture_data()
{
    QTest::addColumn<QString>("buildArchitecture");
    QTest::addColumn<int>("code");

    QTest::newRow("i386") << "i386" << 1;
    QTest::newRow("x86_64") << "x86_64" << 2;
    QTest::newRow("case-sensitive") << "X86_64" << 0;
    QTest::newRow("arm64") << "arm64" << 0;
}

void TestMachineIdentifier::architecture()
{
    QFETCH(QString, buildArchitecture);
    QFETCH(int, code);
    QCOMPARE(int(TMachineIdentifier::architectureFor(buildArchitecture)), code);
}

void TestMachineIdentifier::thisMachine()
{
#if defined(Q_OS_MACOS)
    QCOMPARE(TMachineIdentifier::getOperatingSystem(), shared::EOperatingSystem::MacOS);
#elif defined(Q_OS_LINUX)
    QCOMPARE(TMachineIdentifier::getOperatingSystem(), shared::EOperatingSystem::Linux);
#endif
#if defined(Q_PROCESSOR_X86_64)
    QCOMPARE(TMachineIdentifier::getBuildArchitecture(), shared::EArchitecture::X86_64);
#endif
}

void TestMachineIdentifier::identifierDigest()
{
    // The salt is part of the product: a fixed UUID in canonical lowercase form.
    const QString salt = QString::fromLatin1(TMachineIdentifier::IDENTIFIER_SALT);
    QVERIFY(
        QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$").match(salt).hasMatch());
    QCOMPARE(salt, QStringLiteral("145fede3-62dc-4bea-968d-4b47ccbcee27"));

    // No interfaces: the digest of the salt alone. Interfaces without a hardware
    // address add nothing.
    const QString saltOnly =
        QString::fromLatin1(QCryptographicHash::hash(salt.toLatin1(), QCryptographicHash::Sha1).toHex());
    QCOMPARE(TMachineIdentifier::identifierFor({}), saltOnly);
    QCOMPARE(TMachineIdentifier::identifierFor({QString(), QString()}), saltOnly);

    const QString withAddresses = TMachineIdentifier::identifierFor({"00:11:22:33:44:55", "AA:BB:CC:DD:EE:FF"});
    const QByteArray fed = salt.toLatin1() + "00:11:22:33:44:55" + "AA:BB:CC:DD:EE:FF";
    QCOMPARE(withAddresses, QString::fromLatin1(QCryptographicHash::hash(fed, QCryptographicHash::Sha1).toHex()));
    QVERIFY(TMachineIdentifier::identifierFor({"AA:BB:CC:DD:EE:FF", "00:11:22:33:44:55"}) != withAddresses);
}

void TestMachineIdentifier::identifierIsKeptForTheProcess()
{
    const QString first = TMachineIdentifier::getUniqueIdentifier();
    QVERIFY(QRegularExpression("^[0-9a-f]{40}$").match(first).hasMatch());
    QCOMPARE(TMachineIdentifier::getUniqueIdentifier(), first);
}

QTEST_GUILESS_MAIN(TestMachineIdentifier)
#include "tst_machineidentifier.moc"
