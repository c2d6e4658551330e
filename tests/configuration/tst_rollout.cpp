// Staged rollouts: which machines take a build offered to a share of them.
#include "configuration/package.h"
#include "configuration/packagebuild.h"
#include "shared/machineidentifier.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <cmath>

using korvane::launcher::TPackage;
using korvane::launcher::TPackageBuild;

namespace {

constexpr int MACHINES = 10000;

// Hashes the decimal text of the index, so each index always gives the same identity and
// neighbouring indexes give unrelated ones.
QString syntheticIdentity(int index)
{
    // Shaped like real identities: 40 hex digits of a SHA-1.
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(index), QCryptographicHash::Sha1).toHex());
}

// Counts the synthetic machines whose rollout position lies strictly below share, which is a
// percentage from 0 to 100, not a fraction.
int takers(double share, const QString& packageName)
{
    int count = 0;
    for (int index = 0; index < MACHINES; ++index) {
        count += TPackageBuild::rolloutPosition(syntheticIdentity(index), packageName) < share ? 1 : 0;
    }
    return count;
}

// Sixty-four hex characters make the 32 bytes of a SHA-256 digest, and the two fills tell the new
// build's pin from the previous one's.
const QString NEW_DIGEST(64, QLatin1Char('a'));
const QString OLD_DIGEST(64, QLatin1Char('b'));

QJsonObject rolloutBuild(const QJsonValue& share)
{
    return QJsonObject{{"os", "linux"},
                       {"architecture", "x86_64"},
                       {"url", "client/package-2.json"},
                       {"sha256", NEW_DIGEST},
                       {"rollout", share},
                       {"previousurl", "client/package-1.json"},
                       {"previoussha256", OLD_DIGEST}};
}

} // namespace

class TestRollout : public QObject
{
    Q_OBJECT

private slots:
    void shareOfMachines_isWithinBinomialBounds_data();
    void shareOfMachines_isWithinBinomialBounds();
    void machineChoice_isStableAndOnlyWidens();
    void build_offersNewOrPreviousManifestWithItsPin_data();
    void build_offersNewOrPreviousManifestWithItsPin();
};

void TestRollout::shareOfMachines_isWithinBinomialBounds_data()
{
    QTest::addColumn<double>("share");
    QTest::addColumn<QString>("packageName");
    // The 0 % and 100 % rows get a bound of zero, so they demand exactly none and exactly all
    // machines, because every position lies in [0, 100).
    QTest::newRow("none") << 0.0 << "Client";
    QTest::newRow("1 %") << 1.0 << "Client";
    QTest::newRow("10 %") << 10.0 << "Client";
    QTest::newRow("50 %") << 50.0 << "Client";
    QTest::newRow("50 %, another package") << 50.0 << "Editor";
    QTest::newRow("99.5 %") << 99.5 << "Client";
    QTest::newRow("all") << 100.0 << "Client";
}

void TestRollout::shareOfMachines_isWithinBinomialBounds()
{
    QFETCH(double, share);
    QFETCH(QString, packageName);
    const double p = share / 100.0;
    // For example, at 10 %, expected is 1000, the standard deviation is sqrt(10000·0.1·0.9) = 30,
    // and the bound is 150.
    const double expected = MACHINES * p;
    // Five standard deviations: a sound hash fails this about once in two million runs.
    const double bound = 5.0 * std::sqrt(MACHINES * p * (1.0 - p));
    const int count = takers(share, packageName);
    QVERIFY2(std::abs(count - expected) <= bound,
             qPrintable(QStringLiteral("%1 of %2 machines at %3 %").arg(count).arg(MACHINES).arg(share)));
}

void TestRollout::machineChoice_isStableAndOnlyWidens()
{
    // Widening from 10 % to 30 % moves machines only towards the new build;
    // the same machine answers the same every time.
    int movedBetweenPackages = 0;
    for (int index = 0; index < MACHINES; ++index) {
        const QString identity = syntheticIdentity(index);
        const double position = TPackageBuild::rolloutPosition(identity, "Client");
        // Calling it twice with the same inputs must give an identical double, so the position may
        // depend on nothing but the identity and the package name.
        QCOMPARE(TPackageBuild::rolloutPosition(identity, "Client"), position);
        QVERIFY(position >= 0.0 && position < 100.0);
        if (position < 10.0) {
            QVERIFY(position < 30.0);
        }
        // Counts the machines inside the first 10 % for exactly one of the two packages. If the
        // two draws are independent, about 2·0.1·0.9 = 18 %, or 1800, disagree, and identical
        // orders give 0; the check needs more than 1000.
        movedBetweenPackages += (position < 10.0) != (TPackageBuild::rolloutPosition(identity, "Editor") < 10.0);
    }
    // The first takers of one package are not those of every other.
    QVERIFY(movedBetweenPackages > MACHINES / 10);
}

void TestRollout::build_offersNewOrPreviousManifestWithItsPin_data()
{
    QTest::addColumn<QJsonObject>("build");
    QTest::addColumn<bool>("takesNew");
    // Uses the real identity of the machine running the test, because TPackage decides from that
    // identity and not from one passed in.
    const double position = TPackageBuild::rolloutPosition(shared::TMachineIdentifier::getUniqueIdentifier(), "Client");
    QTest::newRow("share above this machine") << rolloutBuild(std::min(100.0, position + 0.01)) << true;
    // A share equal to the position does not admit the machine, since takers must be strictly
    // below it.
    QTest::newRow("share at this machine") << rolloutBuild(position) << false;
    QTest::newRow("no share") << rolloutBuild(0) << false;
    QTest::newRow("whole share") << rolloutBuild(100) << true;
    // Shares above 100, shares that are not numbers, and builds with no previous URL all fall back
    // to the new manifest, even at share 0.
    QTest::newRow("share above 100") << rolloutBuild(250) << true;
    QTest::newRow("share that is no number") << rolloutBuild("half") << true;
    QJsonObject withoutPrevious = rolloutBuild(0);
    withoutPrevious.remove("previousurl");
    QTest::newRow("no previous build") << withoutPrevious << true;
}

void TestRollout::build_offersNewOrPreviousManifestWithItsPin()
{
    QFETCH(QJsonObject, build);
    QFETCH(bool, takesNew);
    // The build's relative URLs are resolved against this base, so the expected URLs below carry
    // its path.
    const TPackage package(0, QJsonObject{{"name", "Client"}, {"builds", QJsonArray{build}}},
                           QUrl("https://cdn.example/launcher/"));
    QCOMPARE(package.builds().size(), std::size_t(1));
    const TPackageBuild& chosen = package.builds().front();
    QCOMPARE(chosen.packageUrl(),
             QUrl(takesNew ? "https://cdn.example/launcher/client/package-2.json"
                           : "https://cdn.example/launcher/client/package-1.json"));
    // The digest is held as raw bytes, and toHex turns it back into the lowercase text that the
    // configuration carried.
    QCOMPARE(chosen.packageDigest().toHex(), (takesNew ? NEW_DIGEST : OLD_DIGEST).toLatin1());
}

QTEST_GUILESS_MAIN(TestRollout)
#include "tst_rollout.moc"
