/*
 * Holds a patch's URL, the two versions it joins and its size; the file name comes from the URL
 * alone.
 */
#include "configuration/patchfile.h"

#include <utility>

namespace korvane::launcher {

TPatchFile::TPatchFile(QUrl patchFileUrl, QString originalFileVersion, QString patchedFileVersion, int patchSize)
    : m_patchFileUrl(std::move(patchFileUrl)),
      m_originalFileVersion(std::move(originalFileVersion)),
      m_patchedFileVersion(std::move(patchedFileVersion)),
      m_patchSize(patchSize)
{ }

QString TPatchFile::relativeLocalPath() const
{
    return m_patchFileUrl.fileName();
}

bool TPatchFile::isValid() const
{
    // Only the versions count: an empty URL or a zero size still passes.
    return !m_originalFileVersion.isEmpty() && !m_patchedFileVersion.isEmpty();
}

} // namespace korvane::launcher
