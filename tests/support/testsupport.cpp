#include "testsupport.h"

#include <QDir>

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

} // namespace korvane::test
