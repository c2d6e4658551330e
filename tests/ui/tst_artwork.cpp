#include "testsupport.h"

#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// Every image path the launcher's code names literally.
QSet<QString> imagesNamedInCode()
{
    return korvane::test::capturesInLauncherSources(
        QRegularExpression(QStringLiteral(R"(:/images/launcher/[A-Za-z0-9_.\-]+\.(?:png|jpg))")));
}

QString image(const QString& name)
{
    return QStringLiteral(":/images/launcher/") + name;
}

} // namespace

class TestArtwork : public QObject
{
    Q_OBJECT
private slots:
    void compiledIn_data();
    void compiledIn();
};

void TestArtwork::compiledIn_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size"); // invalid: any size

    for (const QString& path : imagesNamedInCode()) {
        QTest::newRow(qPrintable(path)) << path << QSize();
    }

    // Names the window puts together at run time, and the sizes its layout and
    // style sheets rely on.
    QTest::newRow("background") << image("BackgroundImage.jpg") << QSize(800, 600);
    QTest::newRow("launcher logo") << image("LauncherLogo_QT.png") << QSize(196, 152);
    QTest::newRow("updating splash") << image("LauncherLogo_UpdatingLauncher.png") << QSize(196, 152);
    QTest::newRow("launching splash") << image("KorvaneLogo_LaunchingClient.png") << QSize(196, 152);
    for (const char* variant : {"QT", "Classic", "Preview", "Beta", "Test"}) {
        for (const char* suffix : {"", "_disabled"}) {
            const QString name =
                QStringLiteral("KorvaneLogo_%1%2.png").arg(QLatin1String(variant), QLatin1String(suffix));
            QTest::newRow(qPrintable(name)) << image(name) << QSize(196, 152);
        }
    }
    for (const char* colour : {"Blue", "Green", "Orange", "Red"}) {
        for (const char* state : {"idle", "hover", "pressed"}) {
            const QString name = QStringLiteral("Button_%1_%2.png").arg(QLatin1String(colour), QLatin1String(state));
            QTest::newRow(qPrintable(name)) << image(name) << QSize(32, 32);
        }
    }
    for (const char* icon : {"Download", "Update", "Play"}) {
        const QString name = QStringLiteral("Icon_%1.png").arg(QLatin1String(icon));
        QTest::newRow(qPrintable(name)) << image(name) << QSize();
    }
}

void TestArtwork::compiledIn()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QImage loaded(path);
    QVERIFY2(!loaded.isNull(), qPrintable(path + " is not a compiled-in image"));
    if (size.isValid()) {
        QCOMPARE(loaded.size(), size);
    }
}

QTEST_GUILESS_MAIN(TestArtwork)
#include "tst_artwork.moc"
