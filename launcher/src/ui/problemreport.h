#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace korvane::launcher {

class TLauncherFilesystemHelper;

// What one problem report holds. Only what a support request needs: settings
// are named one by one (never a whole store), and every text goes through
// problemreport::redacted before it is written.
struct TProblemReportContents
{
    QString launcherVersion;
    QString logFilePath;
    // The hardware survey as sent, compact JSON; empty when none was collected.
    QByteArray surveyDocument;
    QList<QPair<QString, QString>> settings;
    // Texts that must never leave the machine in a report (account keys and
    // the like), removed wherever they appear.
    QStringList secrets;
};

namespace problemreport {

// The report's file name pattern, inside the reports folder.
inline constexpr const char* FILE_PREFIX = "korvane-problem-report-";
// At most this many bytes from the end of the log: recent enough to help,
// small enough to attach.
inline constexpr qint64 LOG_TAIL_BYTES = 4 * 1024 * 1024;

// text without the secrets, without passwords in URLs and without the values
// of keys that carry credentials (password, token, secret, key, session,
// authorization, ...), in query strings, assignments and JSON alike.
QString redacted(QString text, const QStringList& secrets);

// The report's text. log is the log's tail as read.
QByteArray compose(const TProblemReportContents& contents, const QByteArray& log, const QDateTime& createdUtc);

} // namespace problemreport

// Writes a problem report into the launcher's reports folder and opens that
// folder, so the player can attach the file to a support request. Gathering
// runs on the calling thread (it reads the settings stores); reading the log
// and writing the file run on a worker.
class TProblemReporter : public QObject
{
    Q_OBJECT
public:
    using TFolderOpener = std::function<void(const QString& folder)>;

    TProblemReporter(std::shared_ptr<TLauncherFilesystemHelper> filesystem, QObject* parent = nullptr);
    ~TProblemReporter() override;

    // How a written report's folder is shown; an empty opener restores the
    // desktop's file manager. Tests use it so no file manager opens.
    static void setFolderOpener(TFolderOpener opener);

    // The survey document to include (the one sent this run).
    void setSurveyDocument(const QByteArray& document) { m_surveyDocument = document; }
    // A text that must never appear in a report.
    void addSecret(const QString& secret);

    QString reportsFolder() const;
    TProblemReportContents gather() const;

    // Starts writing one report; ignored while one is being written.
    void writeReport();
    bool isWriting() const { return m_watcher.isRunning(); }

signals:
    void reportWritten(const QString& path);
    void reportFailed(const QString& folder, const QString& reason);

private:
    struct TResult
    {
        QString path;
        QString error;
    };
    static TResult write(const TProblemReportContents& contents, const QString& folder);
    void onWritten();
    static TFolderOpener& folderOpener();

    std::shared_ptr<TLauncherFilesystemHelper> m_pFilesystem;
    QByteArray m_surveyDocument;
    QStringList m_secrets;
    QFutureWatcher<TResult> m_watcher;
};

} // namespace korvane::launcher
