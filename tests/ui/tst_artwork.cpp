/*
 * Checks the launcher's compiled-in images and how its style sheets are rewritten for high-density
 * screens. compiledIn loads every :/images/launcher path written literally in the launcher
 * sources, plus the names the window builds at run time. Where the layout depends on a fixed size,
 * it requires that size. highDensityVariant pairs each plain resource image with its @2x sibling
 * and requires twice the size and a close match once scaled down. sliceWidthsFollowDensity runs
 * style sheets through borderImagesAtDensity and compares the result with the expected text.
 */
#include "testsupport.h"

#include "ui/launcherstyle.h"

#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// Every image path the launcher's code names literally.
QSet<QString> imagesNamedInCode()
{
    // The pattern only matches complete literal names ending in png or jpg. Names put together
    // with arg() at run time are not caught, which is why they are listed by hand below.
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
    void highDensityVariant_data();
    void highDensityVariant();
    void sliceWidthsFollowDensity_data();
    void sliceWidthsFollowDensity();
};

void TestArtwork::compiledIn_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size"); // invalid: any size

    for (const QString& path : imagesNamedInCode()) {
        // Rows found in the sources get an invalid size, so for them only loading is checked.
        QTest::newRow(qPrintable(path)) << path << QSize();
    }

    // Names the window puts together at run time, and the sizes its layout and
    // style sheets rely on.
    QTest::newRow("background") << image("BackgroundImage.jpg") << QSize(800, 600);
    QTest::newRow("launcher logo") << image("LauncherLogo_QT.png") << QSize(196, 152);
    QTest::newRow("updating splash") << image("LauncherLogo_UpdatingLauncher.png") << QSize(196, 152);
    QTest::newRow("launching splash") << image("KorvaneLogo_LaunchingClient.png") << QSize(196, 152);
    // 5 variants times 2 suffixes give 10 logo rows, from KorvaneLogo_QT.png to
    // KorvaneLogo_Test_disabled.png.
    for (const char* variant : {"QT", "Classic", "Preview", "Beta", "Test"}) {
        for (const char* suffix : {"", "_disabled"}) {
            const QString name =
                QStringLiteral("KorvaneLogo_%1%2.png").arg(QLatin1String(variant), QLatin1String(suffix));
            QTest::newRow(qPrintable(name)) << image(name) << QSize(196, 152);
        }
    }
    // 4 colours times 3 states give 12 button images, each 32 by 32 pixels.
    for (const char* colour : {"Blue", "Green", "Orange", "Red"}) {
        for (const char* state : {"idle", "hover", "pressed"}) {
            const QString name = QStringLiteral("Button_%1_%2.png").arg(QLatin1String(colour), QLatin1String(state));
            QTest::newRow(qPrintable(name)) << image(name) << QSize(32, 32);
        }
    }
    for (const char* icon : {"Download", "Update", "Play", "Error"}) {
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
    // A default QSize is invalid, with width and height of -1, so those rows skip the size
    // comparison.
    if (size.isValid()) {
        QCOMPARE(loaded.size(), size);
    }
}

void TestArtwork::highDensityVariant_data()
{
    QTest::addColumn<QString>("path");
    // Without the Subdirectories flag, only the direct entries of the folder are listed. Every
    // image there, jpg included, needs a sibling, except the @2x files themselves.
    QDirIterator images(QStringLiteral(":/images/launcher"));
    while (images.hasNext()) {
        const QString path = images.next();
        if (!path.contains(QLatin1String("@2x"))) {
            QTest::newRow(qPrintable(path)) << path;
        }
    }
}

// Screens scaled to 150 % and more get every image drawn at twice the density,
// showing the same picture at the same logical size.
void TestArtwork::highDensityVariant()
{
    QFETCH(QString, path);
    QString sharp = path;
    sharp.insert(sharp.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
    const QImage normal(path);
    const QImage dense(sharp);
    QVERIFY2(!dense.isNull(), qPrintable(sharp + " is missing"));
    // For example, the 800 by 600 background needs a 1600 by 1200 @2x image.
    QCOMPARE(dense.size(), normal.size() * 2);
    // The same picture: scaled down, it matches the 1x image closely.
    const QImage reduced = dense.scaled(normal.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_ARGB32);
    // Both images are in the same 32-bit format, so pixel() yields comparable alpha as well as
    // colour values.
    const QImage reference = normal.convertToFormat(QImage::Format_ARGB32);
    qint64 difference = 0;
    for (int y = 0; y < reference.height(); ++y) {
        for (int x = 0; x < reference.width(); ++x) {
            const QRgb a = reference.pixel(x, y);
            const QRgb b = reduced.pixel(x, y);
            difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) +
                qAbs(qAlpha(a) - qAlpha(b));
        }
    }
    // This is the mean absolute difference per channel. For a 196 by 152 logo the sum is divided
    // by 4 × 29792 = 119168, so it passes while the total stays below 1,906,688.
    const double average = double(difference) / (4.0 * reference.width() * reference.height());
    QVERIFY2(average < 16,
             qPrintable(QStringLiteral("%1 differs from its @2x by %2 per channel").arg(path).arg(average)));
}

void TestArtwork::sliceWidthsFollowDensity_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("density");
    QTest::addColumn<QString>("expected");
    const QString button =
        QStringLiteral("QPushButton { border-image: url(:/images/launcher/Button_Blue_idle.png) 4 4 4 4 "
                       "repeat scale; border-top: 4px transparent; font-size: 13px; }");
    // At density 1 the style sheet must come back unchanged.
    QTest::newRow("ordinary screen: as written") << button << 1 << button;
    // Only the slice numbers after url() double, from 4 to 8. border-top's 4px and font-size's
    // 13px stay as written.
    QTest::newRow("high density: the slices in the @2x image's pixels")
        << button << 2
        << QStringLiteral("QPushButton { border-image: url(:/images/launcher/Button_Blue_idle.png) 8 8 8 8 "
                          "repeat scale; border-top: 4px transparent; font-size: 13px; }");
    // Every rule in the sheet is rewritten: 450 becomes 900 and zeros stay zero. The repeat
    // keyword is kept, and a border-image without slice numbers is left alone.
    QTest::newRow("every rule, zero stays zero")
        << QStringLiteral(
               "QMainWindow { border-image: url(a.jpg) 0 0 450 0; } QGroupBox { border-image: url(b.png) 5 5 0 5 "
               "repeat; } QProgressBar { border-image: url(c.png); }")
        << 2
        << QStringLiteral(
               "QMainWindow { border-image: url(a.jpg) 0 0 900 0; } QGroupBox { border-image: url(b.png) 10 10 "
               "0 10 repeat; } QProgressBar { border-image: url(c.png); }");
}

void TestArtwork::sliceWidthsFollowDensity()
{
    QFETCH(QString, style);
    QFETCH(int, density);
    QFETCH(QString, expected);
    QCOMPARE(korvane::launcher::borderImagesAtDensity(style, density), expected);
}

QTEST_GUILESS_MAIN(TestArtwork)
#include "tst_artwork.moc"
