/*
 * Holds a size and a hash; two values are equal only when the size and every hash byte match.
 */
#include "configuration/filemetadata.h"

#include <utility>

namespace korvane::launcher {

TFileMetadata::TFileMetadata(quint64 fileSize, QByteArray fileHash)
    : m_fileSize(fileSize),
      m_fileHash(std::move(fileHash))
{ }

bool TFileMetadata::operator==(const TFileMetadata& other) const
{
    return m_fileSize == other.m_fileSize && m_fileHash == other.m_fileHash;
}

} // namespace korvane::launcher
