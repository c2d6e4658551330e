/*
 * Reads and writes the launcher's per-user preferences, opening the store through
 * shared::openLauncherUserSettings anew in each function. Values are normalized on the way in and
 * out: a download rate limit that is missing, unreadable or not positive counts as 0, and the
 * channel "live" is never kept but removed, so it reads back as empty like an unset one.
 */
#include "configuration/launcherusersettings.h"

namespace korvane::launcher {

bool autoLaunchAfterInstall()
{
    return shared::openLauncherUserSettings()->value(QString(SETTING_AUTO_LAUNCH), true).toBool();
}

void setAutoLaunchAfterInstall(bool enabled)
{
    shared::openLauncherUserSettings()->setValue(QString(SETTING_AUTO_LAUNCH), enabled);
}

qint64 downloadRateLimitSetting()
{
    bool valid = false;
    const qint64 value =
        shared::openLauncherUserSettings()->value(QString(SETTING_DOWNLOAD_RATE_LIMIT), 0).toLongLong(&valid);
    // "abc" fails toLongLong and -5 is not positive; both give 0, no limit.
    return valid && value > 0 ? value : 0;
}

void setDownloadRateLimitSetting(qint64 bytesPerSecond)
{
    shared::openLauncherUserSettings()->setValue(QString(SETTING_DOWNLOAD_RATE_LIMIT),
                                                 bytesPerSecond > 0 ? bytesPerSecond : 0);
}

// Hex of the UTF-8 bytes: a package "A/B" becomes "packageChannel/412f42", so a slash cannot open
// a nested group.
QString packageChannelSettingKey(const QString& packageName)
{
    // Package names may hold any character, a settings key not.
    return QStringLiteral("packageChannel/") + QString::fromLatin1(packageName.toUtf8().toHex());
}

QString packageChannelSetting(const QString& packageName)
{
    const QString channel = shared::openLauncherUserSettings()->value(packageChannelSettingKey(packageName)).toString();
    // A "live" written by other code still reads as the main configuration's channel.
    return channel == QLatin1String("live") ? QString() : channel;
}

void setPackageChannelSetting(const QString& packageName, const QString& channel)
{
    const std::unique_ptr<QSettings> settings = shared::openLauncherUserSettings();
    // Removing rather than storing keeps "live" and empty from ever being saved.
    if (channel.isEmpty() || channel == QLatin1String("live")) {
        settings->remove(packageChannelSettingKey(packageName));
    } else {
        settings->setValue(packageChannelSettingKey(packageName), channel);
    }
}

} // namespace korvane::launcher
