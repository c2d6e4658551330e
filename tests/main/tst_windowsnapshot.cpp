#include "main/windowsnapshot.h"

#include <QApplication>
#include <QImage>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

using korvane::launcher::TWindowSnapshot;

class WindowSnapshotTest : public QObject
{
    Q_OBJECT

private slots:
    // The picture shows a run under way: not the bar's busy state before the
    // figures are known, and only one picture however long the run.
    void takenOnceProgressShows()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("window.png"));

        QWidget window;
        window.resize(320, 120);
        auto* bar = new QProgressBar;
        bar->setRange(0, 0); // busy
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(bar);
        window.show();
        TWindowSnapshot snapshot(path, nullptr);

        QTest::qWait(350);
        QVERIFY2(!QFile::exists(path), "taken before the run showed progress");

        bar->setRange(0, 100);
        bar->setValue(40);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 5000);
        const QImage picture(path);
        QCOMPARE(picture.size(), window.size() * window.devicePixelRatio());

        QVERIFY(QFile::remove(path));
        bar->setValue(80);
        QTest::qWait(350);
        QVERIFY2(!QFile::exists(path), "taken again");
    }
};

QTEST_MAIN(WindowSnapshotTest)
#include "tst_windowsnapshot.moc"
