#include "atomicwrite.h"

#include "packagingerror.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace korvane::packaging {

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        throw TPackagingError(QStringLiteral("Cannot create the folder of '%1'.").arg(path));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw TPackagingError(QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()));
    }
}

} // namespace korvane::packaging
