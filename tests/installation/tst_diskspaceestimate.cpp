#include "installation/packageplan.h"

#include <QTest>

using namespace korvane::launcher;

namespace {

// One file of a plan, written as "ACTION EXISTING ..." where ACTION is new,
// replace or inplace (a trailing * for a file that shares its bytes with other
// names). new and replace name the target size; inplace lists the target's
// chunks in order, each as i (in place), m (misplaced: moved from elsewhere in
// the file, m SIZE@SOURCE) or - (missing) followed by its size.
TFilePlan filePlan(const QString& description)
{
    const QStringList words = description.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    TFilePlan plan;
    QString action = words.at(0);
    plan.sharedWithOtherNames = action.endsWith(QLatin1Char('*'));
    action.remove(QLatin1Char('*'));
    plan.existingBytes = words.at(1).toULongLong();
    quint64 target = 0;
    if (action == QLatin1String("inplace")) {
        plan.action = TFilePlan::CompleteInPlace;
        TChunkInPackageVector chunks;
        for (const QString& word : words.mid(2)) {
            const quint64 size = word.mid(1).section(QLatin1Char('@'), 0, 0).toULongLong();
            TChunkReuseInfo info;
            info.state = word.startsWith(QLatin1Char('i')) ? TChunkReuseInfo::InPlace
                : word.startsWith(QLatin1Char('m'))        ? TChunkReuseInfo::Misplaced
                                                           : TChunkReuseInfo::Missing;
            info.size = info.state == TChunkReuseInfo::Misplaced ? size : 0;
            info.targetOffset = target;
            info.sourceOffset = word.section(QLatin1Char('@'), 1).toULongLong();
            plan.chunks.push_back(info);
            chunks.push_back(
                TChunkInPackage(QUrl(), TFileMetadata(size, QByteArray()), TFileMetadata(size, QByteArray())));
            target += size;
        }
        std::vector<int> positions(chunks.size());
        for (std::size_t index = 0; index < positions.size(); ++index) {
            positions[index] = static_cast<int>(index);
        }
        plan.file = TFileInPackage(QStringLiteral("f"), TFileMetadata(target, QByteArray()), false, {}, positions,
                                   TChunkInPackage());
        plan.chunkedFile = TChunkedFileInPackage(plan.file, chunks);
        return plan;
    }
    plan.action = TFilePlan::Replace;
    target = words.at(2).toULongLong();
    plan.file =
        TFileInPackage(QStringLiteral("f"), TFileMetadata(target, QByteArray()), false, {}, {}, TChunkInPackage());
    return plan;
}

} // namespace

class TestDiskSpaceEstimate : public QObject
{
    Q_OBJECT

private slots:
    void requiredBytes_data();
    void requiredBytes();
};

void TestDiskSpaceEstimate::requiredBytes_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<quint64>("deletedBytes");
    QTest::addColumn<int>("concurrentFiles");
    QTest::addColumn<int>("memoryChunks");
    QTest::addColumn<quint64>("memoryBytes");
    QTest::addColumn<quint64>("required");

    QTest::newRow("install: every byte of the target")
        << QStringList{"new 0 1000", "new 0 500"} << quint64(0) << 6 << 0 << quint64(0) << quint64(1500);
    QTest::newRow("replaced file is removed before the download")
        << QStringList{"replace 800 1000"} << quint64(0) << 6 << 0 << quint64(0) << quint64(200);
    QTest::newRow("a hard-linked file frees nothing when replaced")
        << QStringList{"replace* 800 1000"} << quint64(0) << 6 << 0 << quint64(0) << quint64(1000);
    QTest::newRow("obsolete files make room for new ones")
        << QStringList{"new 0 1000"} << quint64(600) << 6 << 0 << quint64(0) << quint64(400);
    QTest::newRow("more freed than written needs nothing")
        << QStringList{"new 0 100", "replace 5000 200"} << quint64(600) << 6 << 0 << quint64(0) << quint64(0);
    // While chunks move, nothing has been deleted yet: the growth and the copies
    // saved aside must fit without the room deletions make later.
    QTest::newRow("moving chunks grows the file and saves copies aside")
        << QStringList{"inplace 1000 -500 m500@0 m500@500"} << quint64(10000) << 6 << 0 << quint64(0) << quint64(1000);
    // A missing chunk inside the existing length is written over old bytes, but
    // may be held beside them first.
    QTest::newRow("held chunk inside the existing file")
        << QStringList{"inplace 1500 -500 i500 i500"} << quint64(0) << 6 << 0 << quint64(0) << quint64(500);
    QTest::newRow("held chunk past the file's end stands in for missing bytes")
        << QStringList{"inplace 1000 i500 i500 -500"} << quint64(0) << 6 << 0 << quint64(0) << quint64(500);
    QTest::newRow("held chunks that memory keeps need no disk")
        << QStringList{"inplace 1500 -500 i500 i500"} << quint64(0) << 6 << 2 << quint64(1000) << quint64(0);
    QTest::newRow("memory keeps only so many held chunks")
        << QStringList{"inplace 1500 -500 -500 -500"} << quint64(0) << 6 << 1 << quint64(10000) << quint64(1000);
    QTest::newRow("a file that shrinks frees its tail before the download")
        << QStringList{"inplace 2000 i500 i500", "new 0 700"} << quint64(0) << 6 << 0 << quint64(0) << quint64(0);
    QTest::newRow("a hard-linked file moved in place gets a copy of its own")
        << QStringList{"inplace* 1000 m500@500 -500"} << quint64(0) << 6 << 0 << quint64(0) << quint64(1500);
    // Only a copy that a move would overwrite before it has moved is saved aside.
    QTest::newRow("copies aside only where a move overwrites a source")
        << QStringList{"inplace 300 m100@200 m100@0 m100@100", "inplace 300 m100@100 m100@200 i100"} << quint64(0) << 6
        << 0 << quint64(0) << quint64(200);
    QTest::newRow("copies aside of the files rearranged at once only")
        << QStringList{"inplace 300 m100@200 m100@0 m100@100", "inplace 300 m100@100 m100@0 i100",
                       "inplace 300 m100@100 m100@0 i100"}
        << quint64(0) << 2 << 0 << quint64(0) << quint64(300);
}

void TestDiskSpaceEstimate::requiredBytes()
{
    QFETCH(QStringList, files);
    QFETCH(quint64, deletedBytes);
    QFETCH(int, concurrentFiles);
    QFETCH(int, memoryChunks);
    QFETCH(quint64, memoryBytes);
    QFETCH(quint64, required);

    TPackagePlan plan;
    for (const QString& file : files) {
        plan.files.push_back(filePlan(file));
    }
    plan.filesToDeleteBytes = deletedBytes;
    QCOMPARE(plan.diskSpaceNeeds(concurrentFiles, memoryChunks, memoryBytes).requiredBytes(), required);
}

QTEST_GUILESS_MAIN(TestDiskSpaceEstimate)
#include "tst_diskspaceestimate.moc"
