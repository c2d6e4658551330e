#pragma once

#include <QString>
#include <QtGlobal>

namespace shared {

// One file found on disk by a directory listing.
class TLocalFileInfo
{
public:
    TLocalFileInfo() = default;
    TLocalFileInfo(const QString& completeFilePath, quint64 size);
    virtual ~TLocalFileInfo() = default;

    TLocalFileInfo(const TLocalFileInfo&) = default;
    TLocalFileInfo& operator=(const TLocalFileInfo&) = default;
    TLocalFileInfo(TLocalFileInfo&&) = default;
    TLocalFileInfo& operator=(TLocalFileInfo&&) = default;

    quint64 getSize() const { return m_size; }
    QString getCompleteFilepath() const { return m_completeFilePath; }
    // The last path component.
    QString getLocalFilename() const;

private:
    QString m_completeFilePath;
    quint64 m_size = 0;
};

} // namespace shared
