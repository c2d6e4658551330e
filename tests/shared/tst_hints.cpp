/*
 * Tests for the hint feed: parseHints turns a JSON array into THint values, THint reads and checks
 * its fields, and selectHintToBeDisplayed picks at most one hint for a given instant. The rows pin
 * down which entries parsing drops, how odd field types are read, the inclusive display window,
 * and the pick order. That order is an emergency hint first, then the first dated hint that can be
 * shown, then a rotation among undated hints driven by the milliseconds of the given instant.
 */
#include "shared/randomhints.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

using shared::THint;

namespace {

// ISO text ending in Z gives a UTC instant; text with an offset keeps that offset.
QDateTime utc(const QString& iso)
{
    return QDateTime::fromString(iso, Qt::ISODate);
}

// Text that is not a JSON object gives an empty object.
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class TestHints : public QObject
{
    Q_OBJECT
private slots:
    void parseFeed_data();
    void parseFeed();
    void unparsableFeedWarns();
    void hintFields();
    void linkColour();
    void displayWindow_data();
    void displayWindow();
    void pick_data();
    void pick();
};

void TestHints::parseFeed_data()
{
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QStringList>("titles");

    // A hint is kept only when richText is a non-empty string, the root must be an array, and
    // elements that are not objects are skipped without a warning.
    QTest::newRow("hint without richText") << QByteArray(R"([{"title":"a"}])") << QStringList{};
    QTest::newRow("empty richText") << QByteArray(R"([{"title":"a","richText":""}])") << QStringList{};
    QTest::newRow("richText of another type") << QByteArray(R"([{"title":"a","richText":5}])") << QStringList{};
    QTest::newRow("root is an object") << QByteArray(R"({"title":"a","richText":"x"})") << QStringList{};
    QTest::newRow("non-object elements") << QByteArray(R"([1,"x",null,{"title":"b","richText":"y"}])")
                                         << QStringList{"b"};
    QTest::newRow("feed order kept, bodiless ones dropped")
        << QByteArray(R"([{"title":"1","richText":"x"},{"title":"2"},{"title":"3","richText":"z"}])")
        << QStringList{"1", "3"};
    // An empty body is not valid JSON, so this row also expects the parse warning set up in
    // parseFeed.
    QTest::newRow("empty body") << QByteArray() << QStringList{};
}

void TestHints::parseFeed()
{
    QFETCH(QByteArray, feed);
    QFETCH(QStringList, titles);

    // The expected warning must be registered before the call; once registered, the test fails if
    // the warning does not appear.
    if (feed.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not parse hints file at offset"));
    }
    QStringList actual;
    for (const THint& hint : shared::parseHints(feed)) {
        actual << hint.title();
    }
    QCOMPARE(actual, titles);
}

void TestHints::unparsableFeedWarns()
{
    // The feed ends in a trailing comma, so parsing fails; the pattern expects a numeric offset
    // and a non-empty error text.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(R"(^Could not parse hints file at offset \d+ : \S.*$)"));
    QVERIFY(shared::parseHints(R"([{"title":"a","richText":"x"},)").empty());
}

void TestHints::hintFields()
{
    // The unknown "other" key is ignored.
    const THint full(object(R"({"title":"T","richText":"R","imageUrl":"http://127.0.0.1/i.png","category":"cat2",
        "url":"http://127.0.0.1/news","displayAfter":"2026-01-01T10:00:00Z","displayUntil":"2026-02-01T10:00:00Z",
        "emergency":true,"other":1})"));
    QCOMPARE(full.title(), QString("T"));
    // Compared by suffix because a style block is put in front of the rich text.
    QVERIFY(full.richText().endsWith("R"));
    QCOMPARE(full.imageUrl(), QString("http://127.0.0.1/i.png"));
    QCOMPARE(full.category(), QString("cat2"));
    QCOMPARE(full.url(), QString("http://127.0.0.1/news"));
    QCOMPARE(full.displayAfter(), utc("2026-01-01T10:00:00Z"));
    QCOMPARE(full.displayUntil(), utc("2026-02-01T10:00:00Z"));
    QVERIFY(full.hasEmergencyFlag());
    QVERIFY(full.isEmergency());
    QVERIFY(full.hasTimeConstraints());

    // Unreadable dates count as absent; "emergency" present but false, or of
    // another type, still marks the flag as present.
    const THint odd(object(R"({"title":5,"displayAfter":1700000000,"displayUntil":"not a date","emergency":"yes"})"));
    // A title of another type reads as empty, and a missing richText reads as empty with no style
    // block added.
    QCOMPARE(odd.title(), QString());
    QCOMPARE(odd.richText(), QString());
    QVERIFY(!odd.displayAfter().isValid());
    QVERIFY(!odd.displayUntil().isValid());
    // Both dates are unreadable, so the hint counts as having no time limits.
    QVERIFY(!odd.hasTimeConstraints());
    QVERIFY(odd.hasEmergencyFlag());
    QVERIFY(!odd.isEmergency());

    const THint plain(object(R"({"richText":"x"})"));
    QVERIFY(!plain.hasEmergencyFlag());
    QVERIFY(!plain.isEmergency());

    // A value that is not a date string gives back the default passed in.
    QCOMPARE(shared::ParseDateTimeWithDefault(QJsonValue(12), utc("2020-01-01T00:00:00Z")),
             utc("2020-01-01T00:00:00Z"));
    QVERIFY(!shared::ParseDateTimeWithDefault(QJsonValue(), shared::INVALID_DATETIME).isValid());
}

void TestHints::linkColour()
{
    // The style block sets the colour of every link in the rich text.
    const THint hint(object(R"({"richText":"Read <a href=\"http://127.0.0.1/n\">more</a>"})"));
    QVERIFY(hint.richText().startsWith("<style>a { color: #c0c0c0; }</style>"));

    QTextDocument document;
    // Rendering the HTML checks that the style really reaches the link, not just that the text is
    // there.
    document.setHtml(hint.richText());
    bool sawLink = false;
    // Walks the fragments of the first block, which holds the whole one-line hint.
    for (auto it = document.begin().begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        if (format.isAnchor()) {
            sawLink = true;
            QCOMPARE(format.foreground().color(), QColor("#c0c0c0"));
        }
    }
    // Guards against passing without ever seeing a link.
    QVERIFY(sawLink);
}

void TestHints::displayWindow_data()
{
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("until");
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("displayable");

    // All rows test against this one instant, so the "equals now" rows show both bounds are
    // inclusive.
    const QString t = "2026-06-01T12:00:00Z";
    QTest::newRow("no limits") << ""
                               << "" << t << true;
    QTest::newRow("after equals now") << t << "" << t << true;
    QTest::newRow("until equals now") << "" << t << t << true;
    QTest::newRow("both equal now") << t << t << t << true;
    QTest::newRow("after in the future") << "2026-06-01T12:00:01Z"
                                         << "" << t << false;
    QTest::newRow("until in the past") << ""
                                       << "2026-06-01T11:59:59Z" << t << false;
    QTest::newRow("inside the window") << "2026-05-01T00:00:00Z"
                                       << "2026-07-01T00:00:00Z" << t << true;
    // 14:00 at +02:00 is 12:00 UTC, so the bounds are compared as instants and not as clock text.
    QTest::newRow("after in another zone, same instant") << "2026-06-01T14:00:00+02:00"
                                                         << "" << t << true;
}

void TestHints::displayWindow()
{
    QFETCH(QString, after);
    QFETCH(QString, until);
    QFETCH(QString, time);
    QFETCH(bool, displayable);

    // An empty column leaves the key out entirely rather than storing an empty string.
    QJsonObject json{{"richText", "x"}};
    if (!after.isEmpty()) {
        json.insert("displayAfter", after);
    }
    if (!until.isEmpty()) {
        json.insert("displayUntil", until);
    }
    QCOMPARE(THint(json).canBeDisplayedAtGivenTime(utc(time)), displayable);
}

void TestHints::pick_data()
{
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("picked"); // empty: nothing picked

    // Milliseconds since the epoch of these instants, modulo 3, are 0, 1 and 2.
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1780000000000 - 1780000000000 % 3, Qt::UTC);
    const QDateTime now = base;
    // Three undated hints make the rotation index the milliseconds since the epoch modulo 3.
    const QByteArray undated3 = R"([{"title":"u0","richText":"x"},{"title":"u1","richText":"x"},
                                    {"title":"u2","richText":"x"}])";

    // The first emergency hint in feed order wins even though its displayUntil has passed and a
    // dated hint could be shown.
    QTest::newRow("emergency beats all, whatever its dates")
        << QByteArray(R"([{"title":"dated","richText":"x","displayUntil":"2099-01-01T00:00:00Z"},
                          {"title":"e","richText":"x","emergency":true,"displayUntil":"2000-01-01T00:00:00Z"},
                          {"title":"e2","richText":"x","emergency":true}])")
        << now << "e";
    // A flag present but false excludes the hint from every way of being picked, including the
    // rotation.
    QTest::newRow("emergency false is never picked")
        << QByteArray(R"([{"title":"f","richText":"x","emergency":false}])") << now << "";
    QTest::newRow("emergency false is out of the rotation")
        << QByteArray(R"([{"title":"f","richText":"x","emergency":false,"displayUntil":"2099-01-01T00:00:00Z"},
                          {"title":"u","richText":"x"}])")
        << now << "u";
    // The dated hint wins even though the undated one comes first in the feed.
    QTest::newRow("dated candidate beats undated") << QByteArray(R"([{"title":"u","richText":"x"},
                          {"title":"d","richText":"x","displayUntil":"2099-01-01T00:00:00Z"}])")
                                                   << now << "d";
    QTest::newRow("first dated candidate in feed order")
        << QByteArray(R"([{"title":"d1","richText":"x","displayAfter":"2000-01-01T00:00:00Z"},
                          {"title":"d2","richText":"x","displayUntil":"2099-01-01T00:00:00Z"}])")
        << now << "d1";
    // The expired dated hint cannot be shown, so the pick falls to the rotation, which here holds
    // only u.
    QTest::newRow("expired dated hint falls back to rotation")
        << QByteArray(R"([{"title":"old","richText":"x","displayUntil":"2000-01-01T00:00:00Z"},
                          {"title":"u","richText":"x"}])")
        << now << "u";
    QTest::newRow("nothing displayable")
        << QByteArray(R"([{"title":"old","richText":"x","displayUntil":"2000-01-01T00:00:00Z"}])") << now << "";
    QTest::newRow("empty feed") << QByteArray("[]") << now << "";
    QTest::newRow("rotation, millisecond mod 3 = 0") << undated3 << base << "u0";
    QTest::newRow("rotation, millisecond mod 3 = 1") << undated3 << base.addMSecs(1) << "u1";
    QTest::newRow("rotation, millisecond mod 3 = 2") << undated3 << base.addMSecs(2) << "u2";
    // base + 4 ms gives 4 mod 3 = 1, so the rotation wraps to u1.
    QTest::newRow("rotation wraps") << undated3 << base.addMSecs(4) << "u1";
}

void TestHints::pick()
{
    QFETCH(QByteArray, feed);
    QFETCH(QDateTime, now);
    QFETCH(QString, picked);

    // The hints stay alive in this vector while the picked hint is checked.
    const std::vector<THint> hints = shared::parseHints(feed);
    const std::unique_ptr<THint> hint = shared::selectHintToBeDisplayed(hints, now);
    if (picked.isEmpty()) {
        // A null pointer means no hint was picked.
        QVERIFY(!hint);
    } else {
        QVERIFY(hint);
        QCOMPARE(hint->title(), picked);
    }
}

QTEST_MAIN(TestHints)
#include "tst_hints.moc"
