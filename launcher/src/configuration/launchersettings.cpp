#include "launchersettings.h"
#include "configuration/configurationlog.h"

#include "configuration/builtinreleasekeys.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSettings>
#include <QVariant>

#include <algorithm>

namespace korvane::launcher {

const QString TLauncherSettings::SETTINGS_FILE_NAME = QStringLiteral("launchersettings.ini");
const QString TLauncherSettings::EMBEDDED_SETTINGS_PREFIX = QStringLiteral(":/settings/");

namespace {

// Reads one key inside its group. Every INI value is text; the conversions of
// QVariant give the rules of the file format: a boolean is false only for "",
// "0" and "false" (any case), an integer that is not a number reads as 0.
class TGroupReader
{
public:
    TGroupReader(QSettings& settings, const QString& group) : m_settings(settings) { m_settings.beginGroup(group); }
    ~TGroupReader() { m_settings.endGroup(); }
    TGroupReader(const TGroupReader&) = delete;
    TGroupReader& operator=(const TGroupReader&) = delete;

    QUrl url(const QString& key) const { return QUrl(text(key)); }
    QString text(const QString& key) const { return m_settings.value(key).toString(); }
    // The text as written, commas included (QSettings splits a value at them).
    QString joinedText(const QString& key) const { return m_settings.value(key).toStringList().join(QLatin1Char(',')); }
    // Items separated by commas (which QSettings splits itself) or white space.
    QStringList list(const QString& key) const
    {
        // Compiled once: a pattern per part was most of the time a long list took.
        static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
        QStringList items;
        for (const QString& part : m_settings.value(key).toStringList()) {
            items << part.split(whiteSpace, Qt::SkipEmptyParts);
        }
        return items;
    }
    // True when the key holds anything but white space.
    bool isSet(const QString& key) const
    {
        return !m_settings.value(key).toStringList().join(QLatin1Char(',')).trimmed().isEmpty();
    }
    bool flag(const QString& key, bool ifMissing) const { return m_settings.value(key, ifMissing).toBool(); }
    int number(const QString& key, int ifMissing) const { return m_settings.value(key, ifMissing).toInt(); }
    shared::TMilliseconds milliseconds(const QString& key, int ifMissing) const
    {
        return shared::TMilliseconds(number(key, ifMissing));
    }

private:
    QSettings& m_settings;
};

// The marker files live inside each package folder and are moved, rewritten and
// deleted there. A name that is empty or not a plain file name would make the
// marker path the package folder itself (or another place), and moving a marker
// would then move or delete the whole installation: such a name falls back to
// the built-in one.
QString markerFileName(const TGroupReader& files, const QString& key, const QString& builtIn)
{
    const QString name = files.text(key);
    const bool plainFileName = !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
        !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
    if (plainFileName) {
        return name;
    }
    qCWarning(lcConfiguration).noquote() << "Settings: FILES/" + key + " is not a plain file name (\"" + name +
            "\"); using \"" + builtIn + "\"";
    return builtIn;
}

} // namespace

TLauncherSettings::TLauncherSettings(const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    {
        const TGroupReader urls(settings, QStringLiteral("URLS"));
        for (const QString& item : urls.list(QStringLiteral("launcherConfiguration"))) {
            m_configurationUrls.append(QUrl(item));
        }
        m_cdnDiagnosticsTraceUrl = urls.url(QStringLiteral("cdnDiagnosticsTrace"));
        m_appendNocacheToJsonFiles = urls.flag(QStringLiteral("appendNocacheToPackageUrls"), false);
    }
    {
        const TGroupReader directories(settings, QStringLiteral("DIRECTORIES"));
        m_packageSubdirectoryName = directories.text(QStringLiteral("packages"));
        m_packageSettingsdirectoryName = directories.text(QStringLiteral("settingsTarget"));
    }
    {
        const TGroupReader files(settings, QStringLiteral("FILES"));
        m_packageFileName = markerFileName(files, QStringLiteral("packageFile"), QStringLiteral("package.json"));
        m_partialPackageFileName =
            markerFileName(files, QStringLiteral("partialPackageFile"), QStringLiteral("partial-package.json"));
        m_assetFileName = markerFileName(files, QStringLiteral("assetFile"), QStringLiteral("assets.json"));
        m_accountGroupFileName = files.text(QStringLiteral("accountGroupFile"));
    }
    {
        const TGroupReader timing(settings, QStringLiteral("TIMING"));
        m_waitNotificationTimeout = timing.milliseconds(QStringLiteral("waitNotificationTimeout"), 0);
        m_downloadErrorTimeout = timing.milliseconds(QStringLiteral("downloadErrorTimeout"), 0);
        m_clientStartTimeout = timing.milliseconds(QStringLiteral("clientStartTimeout"), 0);
    }
    {
        const TGroupReader options(settings, QStringLiteral("OPTIONS"));
        m_maxCachedChunks = options.number(QStringLiteral("maxCachedChunks"), 100);
        // A negative budget holds nothing in memory, as 0 does.
        m_maxCachedChunkBytes =
            quint64(std::max(0, options.number(QStringLiteral("maxCachedChunkMiB"), DEFAULT_MAX_CACHED_CHUNK_MIB)))
            << 20;
        m_maxConcurrentDownloads = options.number(QStringLiteral("maxConcurrentDownloads"), 10);
        m_maxPreloadCacheBytes =
            quint64(std::max(0, options.number(QStringLiteral("maxPreloadCacheMiB"), DEFAULT_MAX_PRELOAD_CACHE_MIB)))
            << 20;
        m_skipVerification = options.flag(QStringLiteral("skipVerification"), true);
        m_fastScan = options.flag(QStringLiteral("fastScan"), true);
        m_ipV4Mode = options.flag(QStringLiteral("ipV4Mode"), true);
        m_configurationTransportTimeOut = options.milliseconds(QStringLiteral("configurationTransportTimeOut"), 2000);
        // A file without this key gets 10 s, while the compiled-in copy sets 120 s.
        m_chunkTransportTimeOut = options.milliseconds(QStringLiteral("chunkTransportTimeOut"), 10000);
        m_retries = options.number(QStringLiteral("retries"), 5);
    }
    {
        const TGroupReader debug(settings, QStringLiteral("DEBUG"));
        m_chunkVerification = debug.flag(QStringLiteral("chunkVerification"), false);
    }
    {
        // Absent or empty, and no key built in: releases are not signed and
        // nothing is checked. Any other value asks for signing, so a list of
        // separators alone, or of mistyped keys, refuses everything instead of
        // switching the check off.
        const TGroupReader signing(settings, QStringLiteral("SIGNING"));
        m_releasePublicKeys = builtInReleasePublicKeys() + signing.list(QStringLiteral("publicKeys"));
        m_releaseSigningRequired = !m_releasePublicKeys.isEmpty() || signing.isSet(QStringLiteral("publicKeys"));
    }
    {
        const TGroupReader network(settings, QStringLiteral("NETWORK"));
        m_proxy = network.joinedText(QStringLiteral("proxy")).trimmed();
    }
}

} // namespace korvane::launcher
