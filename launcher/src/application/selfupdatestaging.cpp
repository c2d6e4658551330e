#include "selfupdatestaging.h"
#include "application/applicationlog.h"

#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::launcher {

const QString TSelfUpdateStaging::STAGING_FOLDER_NAME = QStringLiteral(".selfupdate");
const QString TSelfUpdateStaging::LOCK_FILE_NAME = QStringLiteral(".selfupdate.lock");

namespace {

const QString BUNDLE_FOLDER_NAME = QStringLiteral("bundle");
const QString ASIDE_FOLDER_NAME = QStringLiteral("aside");
const QString JOURNAL_FILE_NAME = QStringLiteral("swap.json");
const QString BACKUP_SUFFIX = QStringLiteral(".old");

// A path that stays inside the folder it is relative to.
bool isSafeRelativePath(const QString& relativePath)
{
    if (relativePath.isEmpty() || QDir::isAbsolutePath(relativePath)) {
        return false;
    }
    const QString cleaned = QDir::cleanPath(relativePath);
    return cleaned != QLatin1String(".") && cleaned != QLatin1String("..") && !cleaned.startsWith(QLatin1String("../"));
}

bool exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool isFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

// What one rename replaces: a file or a link, unlike a folder.
bool isFileEntry(const QString& path)
{
    return exists(path) && !isFolder(path);
}

// The folders on the way to relativePath, outermost first.
QStringList foldersOnTheWay(const QString& relativePath)
{
    QStringList folders;
    const QStringList parts = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString folder;
    for (qsizetype index = 0; index + 1 < parts.size(); ++index) {
        folder += (index == 0 ? QString() : QStringLiteral("/")) + parts[index];
        folders << folder;
    }
    return folders;
}

// rename(2): replaces the target in one step, unlike QFile::rename.
bool renameReplacing(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool isSymbolicLink(const QString& path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

// The first symbolic link among the folders from base down to relativePath's
// parent, or empty. The entry itself may be a link: a rename moves the link,
// never what it names.
QString linkOnTheWay(const QString& base, const QString& relativePath)
{
    for (const QString& folder : foldersOnTheWay(relativePath)) {
        const QString path = base + QLatin1Char('/') + folder;
        if (isSymbolicLink(path)) {
            return path;
        }
    }
    return QString();
}

// A second name for the file where the file system allows it, a copy elsewhere.
bool makeBackup(const QString& path, const QString& backupPath)
{
    QFile::remove(backupPath);
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(backupPath).constData()) == 0) {
        return true;
    }
    return QFile::copy(path, backupPath);
}

[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

} // namespace

TSelfUpdateStaging::TSelfUpdateStaging(const QDir& baseDirectory) : m_baseDirectory(baseDirectory.absolutePath()) { }

QString TSelfUpdateStaging::lockFilePath() const
{
    return m_baseDirectory.absoluteFilePath(LOCK_FILE_NAME);
}

QString TSelfUpdateStaging::stagingRoot() const
{
    return m_baseDirectory.absoluteFilePath(STAGING_FOLDER_NAME);
}

QDir TSelfUpdateStaging::stagedBundleDirectory() const
{
    return QDir(stagingRoot() + QLatin1Char('/') + BUNDLE_FOLDER_NAME);
}

QString TSelfUpdateStaging::journalPath() const
{
    return stagingRoot() + QLatin1Char('/') + JOURNAL_FILE_NAME;
}

QString TSelfUpdateStaging::livePath(const QString& relativePath) const
{
    return QDir::cleanPath(m_baseDirectory.absoluteFilePath(relativePath));
}

QString TSelfUpdateStaging::stagedPath(const QString& relativePath) const
{
    return QDir::cleanPath(stagedBundleDirectory().absoluteFilePath(relativePath));
}

void TSelfUpdateStaging::prepare(const QStringList& relativePaths)
{
    discard();
    m_copiedFiles.clear();
    // Owner-only: what is staged here is swapped into the launcher's folder.
    if (!QDir().mkpath(stagingRoot()) ||
        !QFile::setPermissions(stagingRoot(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
        !QDir().mkpath(stagedBundleDirectory().absolutePath())) {
        fail(QStringLiteral("Failed to create folder ") + stagedBundleDirectory().absolutePath());
    }
    for (const QString& relativePath : relativePaths) {
        const QString cleaned = QDir::cleanPath(relativePath);
        if (!isSafeRelativePath(cleaned) || cleaned == STAGING_FOLDER_NAME ||
            cleaned.startsWith(STAGING_FOLDER_NAME + QLatin1Char('/')) || m_copiedFiles.contains(cleaned)) {
            continue;
        }
        const QString source = livePath(cleaned);
        const QFileInfo info(source);
        if (!info.isFile() || info.isSymLink()) {
            continue;
        }
        const QString target = stagedPath(cleaned);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(source, target) || !QFile::setPermissions(target, info.permissions())) {
            fail(QStringLiteral("Failed to copy file ") + source);
        }
        m_copiedFiles << cleaned;
    }
}

TSelfUpdateStaging::TJournal TSelfUpdateStaging::computeJournal() const
{
    TJournal journal;
    const QDir bundle = stagedBundleDirectory();
    QDirIterator it(bundle.absolutePath(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relativePath = bundle.relativeFilePath(it.next());
        // A backup the update made inside the copy is of no use to the live folder.
        if (!relativePath.endsWith(BACKUP_SUFFIX)) {
            journal.moved << relativePath;
        }
    }
    journal.moved.sort();
    for (const QString& copied : m_copiedFiles) {
        // A folder in its place is the new version's: the old file goes.
        if (!isFileEntry(stagedPath(copied))) {
            journal.removed << copied;
        }
    }
    return journal;
}

void TSelfUpdateStaging::checkWayIsClear(const TJournal& journal) const
{
    const QSet<QString> removed(journal.removed.begin(), journal.removed.end());
    const auto inTheWay = [this](const QString& movedPath, const QString& live) {
        fail(QStringLiteral("Failed to move file ") + stagedPath(movedPath) + QStringLiteral(": ") + live +
             QStringLiteral(" is in the way"));
    };
    for (const QString& relativePath : journal.moved) {
        for (const QString& folder : foldersOnTheWay(relativePath)) {
            const QString live = livePath(folder);
            if (QFileInfo(live).isDir()) {
                continue; // a link to a folder is walked through, as it always was
            }
            if (exists(live) && !removed.contains(folder)) {
                inTheWay(relativePath, live);
            }
            break; // nothing lies below a file
        }
        const QString live = livePath(relativePath);
        if (!isFolder(live)) {
            continue;
        }
        // Only a folder of old files is replaced; anything else in it is not ours to drop.
        QDirIterator it(live, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString entry = it.next();
            if (!isFolder(entry) && !removed.contains(m_baseDirectory.relativeFilePath(entry))) {
                inTheWay(relativePath, entry);
            }
        }
    }
}

void TSelfUpdateStaging::writeJournal(const TJournal& journal) const
{
    QSaveFile file(journalPath());
    const QJsonObject content{{QStringLiteral("move"), QJsonArray::fromStringList(journal.moved)},
                              {QStringLiteral("remove"), QJsonArray::fromStringList(journal.removed)}};
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(content).toJson()) < 0 || !file.commit()) {
        fail(QStringLiteral("Failed to write file ") + journalPath());
    }
}

bool TSelfUpdateStaging::readJournal(TJournal& journal) const
{
    QFile file(journalPath());
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QJsonObject content = QJsonDocument::fromJson(file.readAll()).object();
    const auto read = [](const QJsonValue& value, QStringList& into) {
        for (const QJsonValue& entry : value.toArray()) {
            if (!entry.isString() || !isSafeRelativePath(entry.toString())) {
                return false;
            }
            into << entry.toString();
        }
        return true;
    };
    return content.contains(QStringLiteral("move")) && read(content.value(QStringLiteral("move")), journal.moved) &&
        read(content.value(QStringLiteral("remove")), journal.removed);
}

// A journal left in the folder is read back at the next start. Whoever wrote
// it, no recorded move may pass through a symbolic link, on the live side or the
// staged one: a link placed inside the launcher's folder would otherwise carry
// a rename or a removal to files outside it.
void TSelfUpdateStaging::checkNoLinksOnTheWay(const TJournal& journal) const
{
    if (isSymbolicLink(stagingRoot()) || isSymbolicLink(stagedBundleDirectory().absolutePath())) {
        fail(QStringLiteral("Refusing the update journal: the staging folder is a symbolic link"));
    }
    for (const QStringList* list : {&journal.moved, &journal.removed}) {
        for (const QString& relativePath : *list) {
            const QString cleaned = QDir::cleanPath(relativePath);
            QString link = linkOnTheWay(m_baseDirectory.absolutePath(), cleaned);
            if (link.isEmpty() && list == &journal.moved) {
                link = linkOnTheWay(stagedBundleDirectory().absolutePath(), cleaned);
            }
            if (cleaned == STAGING_FOLDER_NAME || cleaned.startsWith(STAGING_FOLDER_NAME + QLatin1Char('/'))) {
                fail(QStringLiteral("Refusing the update journal: %1 is inside the staging folder").arg(relativePath));
            }
            if (!link.isEmpty()) {
                fail(QStringLiteral("Refusing the update journal: %1 passes through %2").arg(relativePath, link));
            }
        }
    }
}

void TSelfUpdateStaging::completeSwap(const TJournal& journal, TProgress* progress) const
{
    checkNoLinksOnTheWay(journal);
    for (const QString& relativePath : journal.moved) {
        const QString staged = stagedPath(relativePath);
        if (!exists(staged)) {
            continue; // moved before an interruption
        }
        makeWayFor(relativePath, progress);
        const QString live = livePath(relativePath);
        const bool replacing = exists(live);
        if (progress && replacing && !makeBackup(live, live + BACKUP_SUFFIX)) {
            fail(QStringLiteral("Failed to back up file ") + live);
        }
        if (!renameReplacing(staged, live)) {
            fail(QStringLiteral("Failed to move file ") + staged);
        }
        if (progress) {
            progress->push_back({replacing ? EStep::Replaced : EStep::Added, relativePath, QString()});
        }
        step(QStringLiteral("moved ") + relativePath);
    }
    for (const QString& relativePath : journal.removed) {
        const QString live = livePath(relativePath);
        // Gone already, or a folder of the new version stands there now.
        if (!isFileEntry(live)) {
            continue;
        }
        if (!renameReplacing(live, live + BACKUP_SUFFIX)) {
            fail(QStringLiteral("Failed to delete file ") + live);
        }
        if (progress) {
            progress->push_back({EStep::Removed, relativePath, QString()});
        }
        step(QStringLiteral("removed ") + relativePath);
    }
}

void TSelfUpdateStaging::makeWayFor(const QString& relativePath, TProgress* progress) const
{
    for (const QString& folder : foldersOnTheWay(relativePath)) {
        const QString live = livePath(folder);
        if (QFileInfo(live).isDir()) {
            continue;
        }
        if (exists(live)) {
            setAside(folder, progress); // a file of the old version
        }
        if (!QDir().mkdir(live)) {
            fail(QStringLiteral("Failed to create folder ") + live);
        }
        if (progress) {
            progress->push_back({EStep::FolderCreated, folder, QString()});
        }
    }
    if (isFolder(livePath(relativePath))) {
        setAside(relativePath, progress); // a folder of the old version's files
    }
}

void TSelfUpdateStaging::setAside(const QString& relativePath, TProgress* progress) const
{
    // Numbered, not named after the path: a later start finishing the swap needs
    // none of it, and names can never clash.
    const QString asideFolder = stagingRoot() + QLatin1Char('/') + ASIDE_FOLDER_NAME;
    if (!QDir().mkpath(asideFolder)) {
        fail(QStringLiteral("Failed to create folder ") + asideFolder);
    }
    QString aside;
    for (int number = 0; aside.isEmpty() || exists(aside); ++number) {
        aside = asideFolder + QLatin1Char('/') + QString::number(number);
    }
    const QString live = livePath(relativePath);
    if (!renameReplacing(live, aside)) {
        fail(QStringLiteral("Failed to move file ") + live);
    }
    if (progress) {
        progress->push_back({EStep::SetAside, relativePath, aside});
    }
    step(QStringLiteral("set aside ") + relativePath);
}

void TSelfUpdateStaging::undoSwap(const TProgress& progress) const
{
    for (auto done = progress.rbegin(); done != progress.rend(); ++done) {
        const QString live = livePath(done->relativePath);
        switch (done->step) {
        case EStep::Replaced:
        case EStep::Removed:
            if (!renameReplacing(live + BACKUP_SUFFIX, live)) {
                fail(QStringLiteral("Failed to restore file ") + live);
            }
            break;
        case EStep::Added:
            if (!QFile::remove(live)) {
                fail(QStringLiteral("Failed to delete file ") + live);
            }
            break;
        case EStep::FolderCreated:
            // Empty again: everything moved into it has been undone.
            if (!QDir().rmdir(live)) {
                fail(QStringLiteral("Failed to delete folder ") + live);
            }
            break;
        case EStep::SetAside:
            if (!renameReplacing(done->asidePath, live)) {
                fail(QStringLiteral("Failed to restore file ") + live);
            }
            break;
        }
    }
}

void TSelfUpdateStaging::finishSwap(const TJournal& journal) const
{
    // Backups directly in the base folder stay until the next start cleans them
    // up; nothing would ever clean those in subfolders.
    for (const QStringList* list : {&journal.moved, &journal.removed}) {
        for (const QString& relativePath : *list) {
            if (relativePath.contains(QLatin1Char('/'))) {
                QFile::remove(livePath(relativePath) + BACKUP_SUFFIX);
            }
        }
    }
    QFile::remove(journalPath());
    step(QStringLiteral("journal removed"));
    discard();
}

bool TSelfUpdateStaging::swapIntoPlace(QString* error)
{
    TJournal journal;
    TProgress progress;
    try {
        journal = computeJournal();
        checkWayIsClear(journal);
        writeJournal(journal);
        step(QStringLiteral("journal written"));
        completeSwap(journal, &progress);
    } catch (const std::runtime_error& failure) {
        if (error) {
            *error = QString::fromStdString(failure.what());
        }
        // Throws on when the live folder cannot be put back.
        undoSwap(progress);
        discard();
        return false;
    }
    finishSwap(journal);
    return true;
}

bool TSelfUpdateStaging::finishOrDiscardLeftovers() const
{
    if (!exists(stagingRoot())) {
        return false;
    }
    TJournal journal;
    if (!readJournal(journal)) {
        // The live folder was never touched: the staging is only a stale copy.
        discard();
        return false;
    }
    try {
        checkNoLinksOnTheWay(journal);
    } catch (const std::runtime_error& refused) {
        qCCritical(lcApplication).noquote() << refused.what() << "- discarding it";
        discard();
        return false;
    }
    qCInfo(lcApplication) << "Finishing an interrupted launcher update in" << m_baseDirectory.absolutePath();
    completeSwap(journal, nullptr);
    finishSwap(journal);
    return true;
}

void TSelfUpdateStaging::discard() const
{
    // A link in its place is removed, never followed: clearing the staging
    // must not empty a folder elsewhere.
    if (isSymbolicLink(stagingRoot())) {
        QFile::remove(stagingRoot());
        return;
    }
    QDir(stagingRoot()).removeRecursively();
}

void TSelfUpdateStaging::step(const QString& name) const
{
    if (m_stepHook) {
        m_stepHook(name);
    }
}

} // namespace korvane::launcher
