/*
 * Replaces a served file only when its bytes differ, and then makes sure its modification second
 * moves forward. Comparing sizes first lets a file of a different size skip reading the old
 * content. The old time is kept so it can be compared after the atomic write.
 */
#include "servedfile.h"

#include "atomicwrite.h"
#include "packagingerror.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace korvane::packaging {

void writeServedFile(const QString& path, const QByteArray& bytes)
{
    const QFileInfo previous(path);
    QDateTime previousTime;
    if (previous.isFile()) {
        if (previous.size() == bytes.size()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && file.readAll() == bytes) {
                return;
            }
        }
        previousTime = previous.lastModified();
    }
    writeFileAtomically(path, bytes);
    if (!previousTime.isValid()) {
        return;
    }
    const qint64 previousSecond = previousTime.toSecsSinceEpoch();
    // For example, if the old file's second is 1005 and the new write also lands in second 1005,
    // the file is set to 1006. If the write lands in 1007, the file is left alone.
    if (QFileInfo(path).lastModified().toSecsSinceEpoch() > previousSecond) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) ||
        !file.setFileTime(QDateTime::fromSecsSinceEpoch(previousSecond + 1), QFileDevice::FileModificationTime)) {
        throw TPackagingError(
            QStringLiteral("Cannot date '%1' after the version it replaces: %2").arg(path, file.errorString()));
    }
}

} // namespace korvane::packaging
