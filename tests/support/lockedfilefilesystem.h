#pragma once

// A file-system helper on which deleting any file named "locked.bin" fails, as
// for a file another program holds. Tests run as root, for whom the permission
// bits never stop a deletion, so the failure is made here instead.

#include "configuration/launcherfilesystemhelper.h"

#include <stdexcept>

namespace korvane::test {

class TLockedFileFilesystem : public launcher::TLauncherFilesystemHelper
{
public:
    using launcher::TLauncherFilesystemHelper::TLauncherFilesystemHelper;
    void deleteFileWithPath(const QString& path) const override
    {
        if (path.endsWith(QStringLiteral("/locked.bin"))) {
            throw std::runtime_error(("Failed to delete file " + path).toStdString());
        }
        launcher::TLauncherFilesystemHelper::deleteFileWithPath(path);
    }
};

} // namespace korvane::test
