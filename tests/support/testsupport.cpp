#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace korvane::test {

QString testDataPath(const QString& relative)
{
#ifdef KORVANE_TESTDATA_DIR
    return QDir::cleanPath(QStringLiteral(KORVANE_TESTDATA_DIR) + QLatin1Char('/') + relative);
#else
    return QDir::cleanPath(QStringLiteral("../shared/testdata/") + relative);
#endif
}

QString binaryPath(const QString& relative)
{
#ifdef KORVANE_BINARY_DIR
    return QDir::cleanPath(QStringLiteral(KORVANE_BINARY_DIR) + QLatin1Char('/') + relative);
#else
    return relative;
#endif
}

QString sourcePath(const QString& relative)
{
#ifdef KORVANE_SOURCE_DIR
    return QDir::cleanPath(QStringLiteral(KORVANE_SOURCE_DIR) + QLatin1Char('/') + relative);
#else
    return relative;
#endif
}

void writeFile(const QString& path, const QByteArray& content)
{
    QVERIFY2(QDir().mkpath(QFileInfo(path).absolutePath()), qPrintable(path));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

} // namespace korvane::test
