#include "installation/packagescanner.h"

#include "installation/targetfilecheck.h"
#include "installation/workerpool.h"
#include "shared/sha256.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <deque>
#include <exception>

namespace korvane::launcher {

namespace {

// Thrown from inside the hashing of a file when a stop is requested.
struct TVerificationStopped
{
};

// What the verification workers share; the mutex guards all of it.
struct TVerificationContext
{
    QMutex mutex;
    std::deque<TFileInPackage> queue;
    quint64 processedBytes = 0;
    quint64 totalBytes = 0;
    bool result = true;

    void markFailed()
    {
        QMutexLocker locker(&mutex);
        result = false;
    }
};

} // namespace

bool TPackageScanner::VerifyPackage(const QDir& installationDirectory,
                                    const std::shared_ptr<TLauncherFilesystemHelper>& filesystem,
                                    TFileInPackageVector files)
{
    qInfo() << "VerifyPackage: " << installationDirectory.absolutePath() << " Thread: " << QThread::currentThreadId();

    // A file listed twice holds the later entry's content; the earlier one is not checked.
    files = uniqueFilesByFullPath(files, installationDirectory, *filesystem);
    TVerificationContext context;
    for (const TFileInPackage& file : files) {
        context.totalBytes += file.unpackedFileMetadata().fileSize();
    }
    context.queue.assign(std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));

    const std::function<bool()> worker = [this, &context, &installationDirectory, &filesystem]() {
        QString currentFile;
        try {
            for (;;) {
                TFileInPackage file;
                {
                    QMutexLocker locker(&context.mutex);
                    if (context.queue.empty() || !context.result || m_stopRequested) {
                        return true;
                    }
                    file = std::move(context.queue.front());
                    context.queue.pop_front();
                }
                currentFile = filesystem->getFullPath(installationDirectory, file.relativeLocalPath());

                QFile device(currentFile);
                if (!device.open(QIODevice::ReadOnly | QIODevice::ExistingOnly)) {
                    qWarning() << "verification of file " << currentFile << " failed: " << device.errorString();
                    context.markFailed();
                    return false;
                }
                shared::TSha256Helper digest;
                const bool read = digest.addData(device, VERIFICATION_BLOCK_SIZE, [this, &context](qint64 length) {
                    if (m_stopRequested) {
                        throw TVerificationStopped();
                    }
                    QMutexLocker locker(&context.mutex);
                    context.processedBytes += static_cast<quint64>(length);
                    emit verificationProgress(context.processedBytes, context.totalBytes);
                });
                if (!read) {
                    qWarning() << "verification of file " << currentFile << " failed: " << device.errorString();
                    context.markFailed();
                    return false;
                }
                if (!shared::TSha256Helper::digestsEqual(digest.result(), file.unpackedFileMetadata().fileHash())) {
                    qWarning() << "verification of file " << currentFile << " failed";
                    context.markFailed();
                    return false;
                }
                qInfo() << "verification of file " << currentFile << " successfully"
                        << " Thread: " << QThread::currentThreadId();
                currentFile.clear();
            }
        } catch (const TVerificationStopped&) {
            qInfo() << "verification stopped in file: " << currentFile;
            context.markFailed();
            return false;
        } catch (const std::exception& exception) {
            if (!currentFile.isEmpty()) {
                qWarning() << "verification of files crashed in file: " << currentFile
                           << " exception: " << exception.what();
            } else {
                qWarning() << "verification of files crashed. exception: " << exception.what();
            }
            context.markFailed();
            throw;
        } catch (...) {
            qWarning() << "verification of files crashed ";
            context.markFailed();
            throw;
        }
    };

    // A worker's exception has already failed the verification; a false result
    // is all the caller needs to know.
    std::exception_ptr error;
    RunWorkersOnGlobalPool(WORKER_COUNT, worker, error);
    QMutexLocker locker(&context.mutex);
    return context.result && !m_stopRequested;
}

} // namespace korvane::launcher
