#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace korvane::launcher {

// Keeps the running launcher's folder whole while it updates itself. The update
// is installed into a copy of the files it concerns (the staged bundle, inside
// the base folder so that every later move is a rename on the same volume);
// the live folder is touched only once the staged bundle is complete, and then
// only by renames recorded beforehand in a journal:
//
// - until the journal exists, the live folder is the old version, untouched;
//   an interrupted staging is thrown away and the update starts again;
// - once it exists, the swap is finished by whoever finds it (the next start
//   included); every file is replaced by one rename, so each path holds either
//   its old or its new content, and the executable is never missing;
// - a path whose type changed (a file of the old version where the new one has
//   a folder, or a folder of old files where it has a file) is first set aside
//   into the staging folder by one rename, so it holds the old content, nothing,
//   or the new content; what was set aside goes with the staging;
// - a swap that fails while the process runs is undone from the backups it
//   made (".old" beside each replaced file) and what it set aside.
class TSelfUpdateStaging
{
public:
    static const QString STAGING_FOLDER_NAME;
    // Beside the staging folder: held by whoever stages, swaps or clears leftovers,
    // so that a second process (the command line next to the launcher) cannot
    // throw away or swap in a staging that is still being written.
    static const QString LOCK_FILE_NAME;

    explicit TSelfUpdateStaging(const QDir& baseDirectory);

    QDir baseDirectory() const { return m_baseDirectory; }
    QString lockFilePath() const;

    // The folder the update is installed into.
    QDir stagedBundleDirectory() const;

    // Replaces any earlier staging with a copy of the given files of the live
    // folder (paths relative to it; missing ones and ones that would leave it
    // are skipped). Throws std::runtime_error when the copy fails.
    void prepare(const QStringList& relativePaths);

    // Records the swap, then moves the staged bundle into the live folder: every
    // staged file replaces its live counterpart, and every copied file the update
    // removed is removed live too. Returns false, with the live folder as it was,
    // when a move fails or when something that is no file of the old version
    // stands where the new version needs the path (a folder holding other files,
    // or a file where a folder belongs); throws std::runtime_error when undoing fails.
    bool swapIntoPlace(QString* error = nullptr);

    // Finishes a swap a killed process left behind and removes any other
    // leftover of an earlier update attempt. Returns true when a swap was
    // finished. Throws std::runtime_error when a recorded move cannot be made.
    bool finishOrDiscardLeftovers() const;

    // Removes the staging folder with everything in it.
    void discard() const;

    // Called after each step of a swap with the step's name; tests use it to
    // stop the process at a chosen moment.
    void setStepHook(std::function<void(const QString&)> hook) { m_stepHook = std::move(hook); }

private:
    struct TJournal
    {
        QStringList moved; // staged files, relative to the bundle
        QStringList removed; // copied files the update deleted
    };

    QString stagingRoot() const;
    QString journalPath() const;
    QString livePath(const QString& relativePath) const;
    QString stagedPath(const QString& relativePath) const;

    // What a swap has done so far, in order, for undoing it backwards.
    enum class EStep
    {
        Replaced, // live file kept as a backup, staged file moved in
        Added, // staged file moved where no live file was
        Removed, // live file moved to its backup
        SetAside, // live entry of the other type moved into the staging folder
        FolderCreated, // live folder made for a staged file
    };
    struct TDoneStep
    {
        EStep step;
        QString relativePath;
        QString asidePath; // SetAside only: where the entry went
    };
    using TProgress = std::vector<TDoneStep>;

    TJournal computeJournal() const;
    // Throws std::runtime_error, touching nothing, when the swap would have to
    // move away anything that is not a file of the old version.
    void checkWayIsClear(const TJournal& journal) const;
    void writeJournal(const TJournal& journal) const;
    bool readJournal(TJournal& journal) const;
    // Makes every move the journal lists that is not made yet; throws on failure.
    // Throws when a path the journal names passes through a symbolic link.
    void checkNoLinksOnTheWay(const TJournal& journal) const;
    void completeSwap(const TJournal& journal, TProgress* progress) const;
    // Turns every folder on the way to the staged file's live path into a folder
    // and clears a folder from the path itself, setting aside what stands there.
    void makeWayFor(const QString& relativePath, TProgress* progress) const;
    void setAside(const QString& relativePath, TProgress* progress) const;
    void undoSwap(const TProgress& progress) const;
    void finishSwap(const TJournal& journal) const;
    void step(const QString& name) const;

    QDir m_baseDirectory;
    std::function<void(const QString&)> m_stepHook;
    QStringList m_copiedFiles;
};

} // namespace korvane::launcher
