#pragma once

// A file-system helper on which opening some package files for writing fails,
// the way a full disk or a file held by another program makes it fail. Tests
// run as root, whom no permission bit stops, so the failures are made here:
//   - "held.bin" is opened as a path below a regular file, which the system
//     refuses (ENOTDIR): a failure that more space would not cure;
//   - "full.bin" fails the same way but leaves errno at ENOSPC, as creating a
//     file on a full disk does. (/dev/full cannot stand in: Qt takes it for a
//     sequential device, on which the writer's seeks fail first.)

#include "configuration/launcherfilesystemhelper.h"

#include <QFile>

#include <cerrno>

namespace korvane::test {

class TUnwritableFileFilesystem : public launcher::TLauncherFilesystemHelper
{
public:
    using launcher::TLauncherFilesystemHelper::TLauncherFilesystemHelper;

    bool openForWritingInPlace(QFile& file) const override
    {
        const bool full = file.fileName().endsWith(QStringLiteral("/full.bin"));
        if (!full && !file.fileName().endsWith(QStringLiteral("/held.bin"))) {
            return launcher::TLauncherFilesystemHelper::openForWritingInPlace(file);
        }
        file.setFileName(UNOPENABLE_PATH);
        const bool opened = launcher::TLauncherFilesystemHelper::openForWritingInPlace(file);
        if (full) {
            errno = ENOSPC;
        }
        return opened;
    }

    // The system's own words for why "held.bin" cannot be opened.
    static QString heldReason()
    {
        QFile probe(UNOPENABLE_PATH);
        return probe.open(QIODevice::ReadWrite) ? QString() : probe.errorString();
    }

private:
    static inline const QString UNOPENABLE_PATH = QStringLiteral("/dev/null/unopenable.bin");
};

} // namespace korvane::test
