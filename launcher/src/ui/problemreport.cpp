/*
 * Builds a plain-text problem report and saves it in the launcher's reports folder. On the calling
 * thread, TProblemReporter::gather copies out the version, log path, survey, secrets and the named
 * settings. writeReport then passes that copy and the folder to the static write on a worker. The
 * worker reads the log's tail, has problemreport::compose join and redact everything, and saves
 * the file. The watcher's finished signal brings the result back to onWritten, which logs it,
 * shows the folder and emits reportWritten or reportFailed.
 */
#include "ui/problemreport.h"

#include "configuration/launcherfilesystemhelper.h"
#include "configuration/launchersettings.h"
#include "configuration/launcherusersettings.h"
#include "configuration/launcherversion.h"
#include "shared/networkproxychoice.h"
#include "shared/translationmanager.h"
#include "ui/uilog.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>

namespace korvane::launcher {

namespace {

const QString REMOVED = QStringLiteral("[removed]");
// Secrets shorter than this would strike ordinary words and numbers.
constexpr int SHORTEST_SECRET = 4;

// Names of keys whose values are credentials, wherever they stand.
const QString CREDENTIAL_NAME = QStringLiteral(
    R"([A-Za-z0-9_.-]*(?:password|passwd|pwd|token|secret|apikey|api_key|api-key|session|sessionid|cookie|)"
    R"(credential|credentials|authorization|auth|signature|sig|key)[A-Za-z0-9_.-]*)");

// Reads the whole log, or only its last LOG_TAIL_BYTES bytes when the log is larger, dropping the
// cut first line. A log that cannot be opened yields a note with the reason instead, so a report
// is still written.
QByteArray readLogTail(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArrayLiteral("(the log could not be read: ") + file.errorString().toUtf8() + ')';
    }
    const qint64 size = file.size();
    if (size > problemreport::LOG_TAIL_BYTES) {
        file.seek(size - problemreport::LOG_TAIL_BYTES);
        QByteArray tail = file.read(problemreport::LOG_TAIL_BYTES);
        // Start at a whole line.
        const int firstLineEnd = tail.indexOf('\n');
        return QByteArrayLiteral("(earlier lines left out)\n") +
            (firstLineEnd >= 0 ? tail.mid(firstLineEnd + 1) : tail);
    }
    return file.readAll();
}

QString deploymentUrl(const QUrl& url)
{
    return url.isEmpty() ? QString() : url.toString();
}

} // namespace

namespace problemreport {

QString redacted(QString text, const QStringList& secrets)
{
    // Example: with secrets "abcd" and "abcdef", replacing "abcd" first would turn "abcdef" into
    // "[removed]ef".
    QStringList ordered = secrets;
    // Longer secrets first, so one inside another leaves nothing behind.
    std::sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& secret : ordered) {
        // Length is judged after trimming, so "  ab " counts as two characters and stays; the
        // untrimmed text is what gets replaced.
        if (secret.trimmed().size() >= SHORTEST_SECRET) {
            text.replace(secret, REMOVED);
        }
    }
    // user:password@ in any URL.
    static const QRegularExpression userInfo(QStringLiteral(R"re(([A-Za-z][A-Za-z0-9+.-]*://)[^/\s@]+@)re"));
    text.replace(userInfo, QStringLiteral("\\1") + REMOVED + QLatin1Char('@'));
    // "name": "value" in JSON.
    static const QRegularExpression jsonValue(
        QStringLiteral(R"re(("%1"\s*:\s*)"(?:[^"\\]|\\.)*")re").arg(CREDENTIAL_NAME),
        QRegularExpression::CaseInsensitiveOption);
    // Any key that contains one of the credential words counts, in any case: "accessToken": "x"
    // becomes "accessToken": "[removed]". The \\. alternative lets escaped quotes inside the value
    // pass.
    text.replace(jsonValue, QStringLiteral("\\1\"") + REMOVED + QLatin1Char('"'));
    // "Authorization: Bearer abc" as headers are logged.
    static const QRegularExpression header(
        QStringLiteral(R"re(\b((?:proxy-)?authorization|cookie|set-cookie)(\s*:\s*)[^\r\n]*)re"),
        QRegularExpression::CaseInsensitiveOption);
    // Everything up to the line's end goes, so "Cookie: a=1; b=2" becomes "Cookie: [removed]"
    // before the assignment pattern below sees it.
    text.replace(header, QStringLiteral("\\1\\2") + REMOVED);
    // name=value in query strings, settings lines and log fragments.
    static const QRegularExpression assignment(
        QStringLiteral(R"re(\b(%1)(\s*=\s*)[^\s&#"',;]+)re").arg(CREDENTIAL_NAME),
        QRegularExpression::CaseInsensitiveOption);
    // The value ends at whitespace, &, #, a quote, comma or semicolon: "token=abc&page=2" becomes
    // "token=[removed]&page=2".
    text.replace(assignment, QStringLiteral("\\1\\2") + REMOVED);
    return text;
}

// Sections come in a fixed order: header, settings as "name = value" lines, survey, then log.
// Redaction runs once over the whole text, so a secret is caught in any section.
QByteArray compose(const TProblemReportContents& contents, const QByteArray& log, const QDateTime& createdUtc)
{
    QString text;
    text += QStringLiteral("Korvane Online launcher problem report\n");
    text += QStringLiteral("Created: %1\n").arg(createdUtc.toString(Qt::ISODate));
    text += QStringLiteral("Launcher version: %1\n").arg(contents.launcherVersion);
    text += QStringLiteral("\n== Settings ==\n");
    for (const auto& [name, value] : contents.settings) {
        text += QStringLiteral("%1 = %2\n").arg(name, value);
    }
    text += QStringLiteral("\n== Hardware survey ==\n");
    if (contents.surveyDocument.isEmpty()) {
        text += QStringLiteral("(no survey collected in this run)\n");
    } else {
        const QJsonDocument survey = QJsonDocument::fromJson(contents.surveyDocument);
        // Valid JSON is reindented for the reader; a document that does not parse goes in as it
        // is.
        text += survey.isNull() ? QString::fromUtf8(contents.surveyDocument)
                                : QString::fromUtf8(survey.toJson(QJsonDocument::Indented));
    }
    text += QStringLiteral("\n== Log (%1) ==\n").arg(QDir::toNativeSeparators(contents.logFilePath));
    text += QString::fromUtf8(log);
    return redacted(text, contents.secrets).toUtf8();
}

} // namespace problemreport

TProblemReporter::TProblemReporter(std::shared_ptr<TLauncherFilesystemHelper> filesystem, QObject* parent)
    : QObject(parent),
      m_pFilesystem(std::move(filesystem))
{
    // The watcher is a member of the reporter, so onWritten runs on the reporter's own thread, not
    // the worker's.
    connect(&m_watcher, &QFutureWatcher<TResult>::finished, this, &TProblemReporter::onWritten);
}

TProblemReporter::~TProblemReporter()
{
    // The worker only touches its own copies; let it end before the watcher goes.
    m_watcher.waitForFinished();
}

TProblemReporter::TFolderOpener& TProblemReporter::folderOpener()
{
    // A function-local static, so every reporter shares one opener; it stays empty until
    // setFolderOpener sets one.
    static TFolderOpener opener;
    return opener;
}

void TProblemReporter::setFolderOpener(TFolderOpener opener)
{
    folderOpener() = std::move(opener);
}

void TProblemReporter::addSecret(const QString& secret)
{
    // Empty texts and repeats are ignored, so each secret is listed once.
    if (!secret.isEmpty() && !m_secrets.contains(secret)) {
        m_secrets.append(secret);
    }
}

QString TProblemReporter::reportsFolder() const
{
    // The folder need not exist yet; write creates it.
    return m_pFilesystem->getWritableBaseDirectory().filePath(QStringLiteral("reports"));
}

// Reads the settings stores, so it belongs on the reporter's thread. The value it returns is all
// the worker needs.
TProblemReportContents TProblemReporter::gather() const
{
    TProblemReportContents contents;
    contents.launcherVersion = LAUNCHER_VERSION;
    contents.logFilePath = m_pFilesystem->getLogFilePath();
    contents.surveyDocument = m_surveyDocument;
    contents.secrets = m_secrets;

    // The player's choices, key by key: the store may hold other programs' or
    // later versions' entries that have no place in a report.
    const auto store = shared::openLauncherUserSettings();
    const QString language = store->value(shared::TTranslationManager::SETTING_LANGUAGE).toString();
    // An empty stored language is reported as "(system)".
    contents.settings.append({QStringLiteral("language"), language.isEmpty() ? QStringLiteral("(system)") : language});
    contents.settings.append(
        {QStringLiteral("autoLaunchAfterInstall"), autoLaunchAfterInstall() ? QStringLiteral("true") : "false"});
    contents.settings.append({QStringLiteral("downloadRateLimit"), QString::number(downloadRateLimitSetting())});

    // The deployment settings appear only when the helper returns them; otherwise the report lists
    // just the three user choices above.
    if (const std::shared_ptr<TLauncherSettings> settings = m_pFilesystem->launcherSettings()) {
        const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
        contents.settings.append(
            {QStringLiteral("launcherConfiguration"), deploymentUrl(settings->configurationUrl())});
        contents.settings.append(
            {QStringLiteral("cdnDiagnosticsTrace"), deploymentUrl(settings->cdnDiagnosticsTraceUrl())});
        contents.settings.append(
            {QStringLiteral("maxConcurrentDownloads"), QString::number(settings->maxConcurrentDownloads())});
        contents.settings.append({QStringLiteral("maxCachedChunks"), QString::number(settings->maxCachedChunks())});
        contents.settings.append({QStringLiteral("retries"), QString::number(settings->retries())});
        contents.settings.append(
            {QStringLiteral("chunkTransportTimeOut"), QString::number(settings->chunkTransportTimeOut().count())});
        contents.settings.append({QStringLiteral("configurationTransportTimeOut"),
                                  QString::number(settings->configurationTransportTimeOut().count())});
        contents.settings.append({QStringLiteral("skipVerification"), flag(settings->skipVerification())});
        contents.settings.append({QStringLiteral("fastScan"), flag(settings->fastScan())});
        contents.settings.append({QStringLiteral("ipV4Mode"), flag(settings->ipV4Mode())});
        // The proxy as the log names it: its credentials masked.
        contents.settings.append({QStringLiteral("proxy"),
                                  shared::TNetworkProxyChoice::fromSetting(settings->proxy(), nullptr).description()});
    }
    return contents;
}

void TProblemReporter::writeReport()
{
    // A request made while one is running is dropped, not queued, and no signal follows it.
    if (m_watcher.isRunning()) {
        return;
    }
    // gather and reportsFolder run here, before the worker starts. QtConcurrent::run keeps its own
    // copies of both arguments, and write is static, so the worker never touches this object.
    m_watcher.setFuture(QtConcurrent::run(&TProblemReporter::write, gather(), reportsFolder()));
}

TProblemReporter::TResult TProblemReporter::write(const TProblemReportContents& contents, const QString& folder)
{
    TResult result;
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("The folder cannot be created.");
        return result;
    }
    // One timestamp serves both the Created line and the file name, which carries the UTC time to
    // the second.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QByteArray report = problemreport::compose(contents, readLogTail(contents.logFilePath), now);
    const QString path =
        QDir(folder).filePath(QString::fromLatin1(problemreport::FILE_PREFIX) +
                              now.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".txt"));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no partial report under that name.
    QSaveFile file(path);
    // A short write fails like a failed open or commit; errorString carries the reason to
    // onWritten.
    if (!file.open(QIODevice::WriteOnly) || file.write(report) != report.size() || !file.commit()) {
        result.error = file.errorString();
        return result;
    }
    result.path = path;
    return result;
}

void TProblemReporter::onWritten()
{
    const TResult result = m_watcher.result();
    // An empty path is the only failure sign; write sets path last, and only after commit
    // succeeds.
    if (result.path.isEmpty()) {
        qCWarning(lcUi).noquote() << "Problem report not written to" << reportsFolder() << ":" << result.error;
        emit reportFailed(reportsFolder(), result.error);
        return;
    }
    qCInfo(lcUi).noquote() << "Problem report written:" << result.path;
    // The folder shown is taken from the written file, as an absolute path.
    const QString folder = QFileInfo(result.path).absolutePath();
    if (folderOpener()) {
        folderOpener()(folder);
    } else {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
    emit reportWritten(result.path);
}

} // namespace korvane::launcher
