#pragma once

#include <QObject>
#include <QString>

#include <QFutureWatcher>
#include <atomic>
#include <functional>
#include <memory>

namespace korvane::launcher {

class TLauncherFilesystemHelper;
class TPackageFolderLock;

// What a move needs to know of its package.
struct TMoveRequest
{
    QString packageName;
    // The package's folder name, the same in every library.
    QString directoryName;
    QString fromLibrary;
    QString toLibrary;
};

// Moves an installed package from one library to another without ever leaving
// two half copies or none behind.
//
// On one file system the folder is renamed. Across file systems it is copied
// into a hidden staging folder in the target library, every copied file is
// read back and checked (against the bytes read from the source and, for the
// package's files, against the installed manifest), the staging folder is
// renamed into place, the remembered library is switched in one atomic
// settings write, and only then is the old copy deleted.
//
// A journal beside the user settings is written before anything changes and
// removed at the end; recoverInterruptedMoves, called at every start before
// any package is looked at, finishes or undoes what a killed move left: the
// remembered library decides which copy is the installation, and only the
// other one (whole or half) goes.
//
// Both package folders are locked (TPackageFolderLock) for the whole move, so
// nothing installs into either meanwhile and a run in progress refuses the move.
class TInstallationMove : public QObject
{
    Q_OBJECT

public:
    // Bytes free on the volume of a path; negative when unknown.
    using TAvailableSpaceQuery = std::function<qint64(const QString& path)>;

    TInstallationMove(std::shared_ptr<TLauncherFilesystemHelper> filesystem, TMoveRequest request);
    // Waits for a move under way: it must not be cut off by the destructor.
    ~TInstallationMove() override;

    void setAvailableSpaceQuery(TAvailableSpaceQuery query) { m_availableSpace = std::move(query); }

    // Checks whether the move can be done and starts it on a worker thread.
    // Returns an empty text when it started (finished follows), else a sentence
    // saying why it was refused; nothing has changed then.
    QString start();
    const TMoveRequest& request() const { return m_request; }

    // Finishes or undoes every move a killed process left. Never throws; what it
    // cannot settle (a folder another process holds) stays for the next start.
    static void recoverInterruptedMoves(const std::shared_ptr<TLauncherFilesystemHelper>& filesystem);

    // The bytes the copy of an installation needs on the target (the total size
    // of its files), checked against the free bytes of the target's drive.
    static quint64 installationSize(const QString& folder);

signals:
    // Bytes copied of all (only across file systems); from the worker thread.
    void progress(quint64 copied, quint64 total);
    void finished(bool success, const QString& message);

private:
    struct TResult
    {
        bool success = false;
        QString message;
    };
    TResult run();
    TResult copyAcross(const QString& source, const QString& staging, const QString& target);
    void onWorkerFinished();

    std::shared_ptr<TLauncherFilesystemHelper> m_pFilesystem;
    TMoveRequest m_request;
    TAvailableSpaceQuery m_availableSpace;
    std::unique_ptr<TPackageFolderLock> m_pSourceLock;
    std::unique_ptr<TPackageFolderLock> m_pTargetLock;
    QFutureWatcher<TResult> m_watcher;
    quint64 m_total = 0;
};

} // namespace korvane::launcher
