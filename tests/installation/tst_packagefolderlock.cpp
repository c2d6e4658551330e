#include "installation/packagefolderlock.h"

#include <QDateTime>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

using korvane::launcher::TPackageFolderLock;

// The lock that keeps two processes off one package folder, met in the states a
// killed or running process leaves it in.
class TestPackageFolderLock : public QObject
{
    Q_OBJECT

private slots:
    void leftLockFile_data();
    void leftLockFile();
};

void TestPackageFolderLock::leftLockFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("taken");

    // Killed between creating the file and writing its id: nobody can be named,
    // and after a moment nobody is about to write one either.
    QTest::newRow("empty, left over") << QByteArray() << 60 << true;
    QTest::newRow("unreadable id, left over") << QByteArray("\xff\xfe garbage") << 60 << true;
    // A process that has just created the file writes its id next.
    QTest::newRow("empty, just created") << QByteArray() << 0 << false;
    // A running process's lock (this one's) is never taken, however old.
    QTest::newRow("held by a running process") << QByteArray("live") << 3600 << false;
}

void TestPackageFolderLock::leftLockFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, ageSeconds);
    QFETCH(bool, taken);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir folder(root.filePath(QStringLiteral("game")));
    QVERIFY(QDir().mkpath(folder.path()));
    QFile file(TPackageFolderLock::lockFilePath(folder));
    QLockFile holder(file.fileName());
    if (content == "live") {
        QVERIFY(holder.tryLock(0));
    } else {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
    }
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    file.close();

    TPackageFolderLock lock(folder);
    QCOMPARE(lock.tryLock(), taken);
    if (!taken) {
        QVERIFY2(lock.failureMessage().contains(QStringLiteral("already working on")),
                 qPrintable(lock.failureMessage()));
    }
}

QTEST_GUILESS_MAIN(TestPackageFolderLock)
#include "tst_packagefolderlock.moc"
