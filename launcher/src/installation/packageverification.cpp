#include "installation/installationlog.h"
#include "installation/packagescanner.h"

#include "installation/targetfilecheck.h"
#include "installation/workerpool.h"
#include "shared/sha256.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <deque>
#include <exception>

namespace korvane::launcher {

namespace {

// The byte counter the verification workers share.
class TVerificationProgress
{
public:
    TVerificationProgress(quint64 totalBytes, std::function<void(quint64, quint64)> emitProgress)
        : m_totalBytes(totalBytes),
          m_emitProgress(std::move(emitProgress))
    { }

    void add(qint64 length)
    {
        QMutexLocker locker(&m_mutex);
        m_processedBytes += static_cast<quint64>(length);
        m_emitProgress(m_processedBytes, m_totalBytes);
    }

private:
    QMutex m_mutex;
    quint64 m_processedBytes = 0;
    const quint64 m_totalBytes;
    const std::function<void(quint64, quint64)> m_emitProgress;
};

// Thrown from inside the hashing of a file when a stop is requested.
struct TVerificationStopped
{ };

// Thrown from inside the hashing of a file that turns out longer than the manifest says.
struct TFileTooLong
{ };

// True when the file at fullPath is the package's own regular file with the
// manifest's size and digest; false also when stop is set while it is read. A
// link (on the way or at the file), a FIFO or a device is damage: it is never
// followed or opened, so nothing can block or be endless, and a correct copy
// elsewhere does not count.
bool fileHasDigest(const QDir& directory, const TLauncherFilesystemHelper& filesystem, const QString& fullPath,
                   const TFileInPackage& file, TVerificationProgress& progress, const std::atomic<bool>& stop)
{
    const QString link = filesystem.findSymbolicLinkOnPath(directory, fullPath, true);
    if (!link.isEmpty()) {
        qCWarning(lcInstallation) << "verification of file " << fullPath << " failed: " << link
                                  << " is a symbolic link";
        return false;
    }
    QFile device;
    qint64 size = 0;
    QString reason;
    if (!shared::TFileSystemHelper::openRegularFileForReading(device, fullPath, size, reason)) {
        qCWarning(lcInstallation) << "verification of file " << fullPath << " failed: "
                                  << (reason.isEmpty() ? QStringLiteral("it is missing")
                                                       : QStringLiteral("it ") + reason);
        return false;
    }
    const quint64 expected = file.unpackedFileMetadata().fileSize();
    if (quint64(size) != expected) {
        qCWarning(lcInstallation) << "verification of file " << fullPath << " failed: it has " << size
                                  << " bytes instead of " << expected;
        return false;
    }
    shared::TSha256Helper digest;
    quint64 read = 0;
    try {
        if (!digest.addData(device, TPackageScanner::VERIFICATION_BLOCK_SIZE,
                            [&progress, &stop, &read, expected](qint64 length) {
                                if (stop) {
                                    throw TVerificationStopped();
                                }
                                read += quint64(length);
                                if (read > expected) {
                                    throw TFileTooLong();
                                }
                                progress.add(length);
                            })) {
            qCWarning(lcInstallation) << "verification of file " << fullPath << " failed: " << device.errorString();
            return false;
        }
    } catch (const TVerificationStopped&) {
        qCInfo(lcInstallation) << "verification stopped in file: " << fullPath;
        return false;
    } catch (const TFileTooLong&) {
        qCWarning(lcInstallation) << "verification of file " << fullPath << " failed: it grew while it was read";
        return false;
    }
    if (!shared::TSha256Helper::digestsEqual(digest.result(), file.unpackedFileMetadata().fileHash())) {
        qCWarning(lcInstallation) << "verification of file " << fullPath << " failed";
        return false;
    }
    qCInfo(lcInstallation) << "verification of file " << fullPath << " successfully";
    return true;
}

} // namespace

bool TPackageScanner::VerifyPackage(const QDir& installationDirectory,
                                    const std::shared_ptr<TLauncherFilesystemHelper>& filesystem,
                                    TFileInPackageVector files)
{
    qCInfo(lcInstallation) << "VerifyPackage: " << installationDirectory.absolutePath();

    // A file listed twice holds the later entry's content; the earlier one is not checked.
    files = uniqueFilesByFullPath(files, installationDirectory, *filesystem);
    quint64 totalBytes = 0;
    for (const TFileInPackage& file : files) {
        totalBytes += file.unpackedFileMetadata().fileSize();
    }
    TVerificationProgress progress(
        totalBytes, [this](quint64 processed, quint64 total) { emit verificationProgress(processed, total); });
    TWorkQueue<TFileInPackage> queue(
        std::deque<TFileInPackage>(std::make_move_iterator(files.begin()), std::make_move_iterator(files.end())));

    const std::function<bool(const TFileInPackage&, bool&)> verify = [this, &installationDirectory, &filesystem,
                                                                      &progress](const TFileInPackage& file, bool&) {
        return !m_stopRequested &&
            fileHasDigest(installationDirectory, *filesystem,
                          filesystem->getFullPath(installationDirectory, file.relativeLocalPath()), file, progress,
                          m_stopRequested);
    };
    const std::function<void(const TFileInPackage&, const char*)> report = [](const TFileInPackage& file,
                                                                              const char* error) {
        qCWarning(lcInstallation) << "verification of files crashed in file: " << file.relativeLocalPath()
                                  << " exception: " << error;
    };
    // A worker's exception has already failed the queue; a false result is all
    // the caller needs to know.
    std::exception_ptr error;
    runQueueOnGlobalPool(WORKER_COUNT, queue, verify, report, error);
    return !queue.failed() && !m_stopRequested;
}

} // namespace korvane::launcher
