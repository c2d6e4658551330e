#pragma once

#include <QString>
#include <QUrl>

namespace korvane::launcher {

// A binary patch offered for a file, turning one version of it into another.
// Manifests may list them; they are kept with the file but nothing applies them yet.
class TPatchFile
{
public:
    TPatchFile() = default;
    TPatchFile(QUrl patchFileUrl, QString originalFileVersion, QString patchedFileVersion, int patchSize);

    const QUrl& patchFileUrl() const { return m_patchFileUrl; }
    const QString& originalFileVersion() const { return m_originalFileVersion; }
    const QString& patchedFileVersion() const { return m_patchedFileVersion; }
    int patchSize() const { return m_patchSize; }

    // The patch's file name: the last segment of its URL path.
    QString relativeLocalPath() const;
    bool isValid() const;

private:
    QUrl m_patchFileUrl;
    QString m_originalFileVersion;
    QString m_patchedFileVersion;
    int m_patchSize = 0;
};

} // namespace korvane::launcher
