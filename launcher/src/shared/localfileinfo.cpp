#include "localfileinfo.h"

#include <QFileInfo>

namespace shared {

TLocalFileInfo::TLocalFileInfo(const QString& completeFilePath, quint64 size)
    : m_completeFilePath(completeFilePath),
      m_size(size)
{ }

QString TLocalFileInfo::getLocalFilename() const
{
    return QFileInfo(m_completeFilePath).fileName();
}

} // namespace shared
