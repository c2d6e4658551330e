// Which mirror serves a URL below the origin, under what URL, and how health
// and speed steer the choice.
#include "shared/mirrorset.h"

#include <QTest>

using shared::TMirrorSet;

class TestMirrorSet : public QObject
{
    Q_OBJECT

private slots:
    void locate_data();
    void locate();
    void fasterMirrorTakesMoreTransfers();
    void failingMirrorIsSetAsideOnce();
    void corruptBodiesSetAMirrorAside();
};

void TestMirrorSet::locate_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("mirror");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected"); // empty: not covered

    QTest::newRow("chunk below the folder") << "http://origin.test/launcher/hlvmetadata.json"
                                            << "https://cdn.test/copy"
                                            << "http://origin.test/launcher/game/chunks/ab/ab12"
                                            << "https://cdn.test/copy/game/chunks/ab/ab12";
    QTest::newRow("query kept, escapes untouched") << "http://origin.test/"
                                                   << "http://cdn.test:8080/"
                                                   << "http://origin.test/game%20x/package.json?nocache=Q1"
                                                   << "http://cdn.test:8080/game%20x/package.json?nocache=Q1";
    QTest::newRow("default port written out") << "http://origin.test/"
                                              << "http://cdn.test/"
                                              << "http://origin.test:80/a"
                                              << "http://cdn.test/a";
    QTest::newRow("other host") << "http://origin.test/"
                                << "http://cdn.test/"
                                << "http://elsewhere.test/a"
                                << "";
    QTest::newRow("other scheme") << "http://origin.test/"
                                  << "http://cdn.test/"
                                  << "https://origin.test/a"
                                  << "";
    QTest::newRow("beside the folder") << "http://origin.test/launcher/"
                                       << "http://cdn.test/"
                                       << "http://origin.test/launcher2/a"
                                       << "";
}

void TestMirrorSet::locate()
{
    QFETCH(QString, origin);
    QFETCH(QString, mirror);
    QFETCH(QString, url);
    QFETCH(QString, expected);
    const TMirrorSet mirrors(QUrl(origin).adjusted(QUrl::RemoveFilename), {QUrl(mirror)});
    QCOMPARE(mirrors.covers(QUrl(url)), !expected.isEmpty());
    if (!expected.isEmpty()) {
        QCOMPARE(mirrors.locate(QUrl(url), 0).toString(QUrl::FullyEncoded), expected);
    }
}

// Transfers handed out one after another, each ending before the next starts
// on its mirror's measured speed: the mirror four times as fast gets most.
void TestMirrorSet::fasterMirrorTakesMoreTransfers()
{
    TMirrorSet mirrors(QUrl("http://origin.test/"), {QUrl("http://slow.test/"), QUrl("http://fast.test/")});
    // Nothing measured: the first goes to the first listed, the next to the other.
    QCOMPARE(mirrors.choose(0), std::size_t(0));
    mirrors.attemptStarted(0);
    QCOMPARE(mirrors.choose(0), std::size_t(1));
    mirrors.attemptStarted(1);
    mirrors.attemptSucceeded(0, 1 << 20, 4000);
    mirrors.attemptSucceeded(1, 1 << 20, 1000);

    // Eight transfers under way at a time.
    int perMirror[2] = {0, 0};
    for (int i = 0; i < 8; ++i) {
        const std::size_t chosen = mirrors.choose(0);
        mirrors.attemptStarted(chosen);
        ++perMirror[chosen];
    }
    QVERIFY2(perMirror[1] >= 3 * perMirror[0] && perMirror[0] >= 1,
             qPrintable(QStringLiteral("slow %1, fast %2").arg(perMirror[0]).arg(perMirror[1])));
    // A mirror already tried this round is not chosen again, and none is left
    // once all were tried.
    QCOMPARE(mirrors.choose(TMirrorSet::bit(1)), std::size_t(0));
    QCOMPARE(mirrors.choose(TMirrorSet::bit(0) | TMirrorSet::bit(1)), TMirrorSet::NONE);

    // One very slow measurement (a busy moment) does not starve a mirror: it
    // keeps a share, so that it is measured again.
    TMirrorSet uneven(QUrl("http://origin.test/"), {QUrl("http://fast.test/"), QUrl("http://stalled.test/")});
    uneven.attemptStarted(0);
    uneven.attemptStarted(1);
    uneven.attemptSucceeded(0, 100 << 20, 1000);
    uneven.attemptSucceeded(1, 1 << 20, 1000);
    int stalled = 0;
    for (int i = 0; i < 20; ++i) {
        const std::size_t chosen = uneven.choose(0);
        uneven.attemptStarted(chosen);
        stalled += chosen == 1 ? 1 : 0;
    }
    QVERIFY2(stalled >= 1 && stalled <= 4, qPrintable(QString::number(stalled)));

    // A mirror with as many transfers as its host takes is passed over while
    // another has room, however fast it is; when none has room, speed decides.
    TMirrorSet busy(QUrl("http://origin.test/"), {QUrl("http://fast.test/"), QUrl("http://slow.test/")});
    busy.attemptStarted(0);
    busy.attemptStarted(1);
    busy.attemptSucceeded(0, 100 << 20, 1000);
    busy.attemptSucceeded(1, 1 << 20, 1000);
    for (int i = 0; i < 6; ++i) {
        busy.attemptStarted(0);
    }
    QCOMPARE(busy.choose(0, 6), std::size_t(1));
    for (int i = 0; i < 6; ++i) {
        busy.attemptStarted(1);
    }
    QCOMPARE(busy.choose(0, 6), std::size_t(0));
}

void TestMirrorSet::failingMirrorIsSetAsideOnce()
{
    TMirrorSet mirrors(QUrl("http://origin.test/"), {QUrl("http://down.test/"), QUrl("http://up.test/")});
    // Failures with a success between them are no run of failures.
    for (int i = 0; i < TMirrorSet::FAILURES_BEFORE_SET_ASIDE - 1; ++i) {
        mirrors.attemptStarted(0);
        mirrors.attemptFailed(0, "refused");
    }
    mirrors.attemptStarted(0);
    mirrors.attemptSucceeded(0, 100, 10);
    mirrors.bodyAccepted(0);
    mirrors.attemptStarted(0);
    mirrors.attemptFailed(0, "refused");
    QVERIFY(!mirrors.isSetAside(0));

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Setting the mirror http://down.test/ aside for the rest of this run"));
    for (int i = 1; i < TMirrorSet::FAILURES_BEFORE_SET_ASIDE + 3; ++i) {
        mirrors.attemptStarted(0);
        mirrors.attemptFailed(0, "refused");
    }
    QVERIFY(mirrors.isSetAside(0));
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(mirrors.choose(0), std::size_t(1));
        mirrors.attemptStarted(1);
    }
    QCOMPARE(mirrors.choose(TMirrorSet::bit(1)), TMirrorSet::NONE);

    // With every mirror set aside, all of them are tried again rather than none.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Setting the mirror http://up.test/ aside"));
    for (int i = 0; i < TMirrorSet::FAILURES_BEFORE_SET_ASIDE; ++i) {
        mirrors.attemptFailed(1, "timed out");
    }
    QCOMPARE(mirrors.choose(0), std::size_t(0));
    QCOMPARE(mirrors.choose(TMirrorSet::bit(0)), std::size_t(1));
}

// Bodies that arrive but fail their digest count against the mirror although
// each transfer succeeded.
void TestMirrorSet::corruptBodiesSetAMirrorAside()
{
    TMirrorSet mirrors(QUrl("http://origin.test/"), {QUrl("http://bad.test/"), QUrl("http://good.test/")});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Setting the mirror http://bad.test/ aside"));
    for (int i = 0; i < TMirrorSet::FAILURES_BEFORE_SET_ASIDE; ++i) {
        mirrors.attemptStarted(0);
        mirrors.attemptSucceeded(0, 100, 10);
        mirrors.servedCorrupt(0, "digest");
    }
    QVERIFY(mirrors.isSetAside(0));
    QCOMPARE(mirrors.choose(0), std::size_t(1));
}

QTEST_GUILESS_MAIN(TestMirrorSet)
#include "tst_mirrorset.moc"
