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
    return valid && value > 0 ? value : 0;
}

void setDownloadRateLimitSetting(qint64 bytesPerSecond)
{
    shared::openLauncherUserSettings()->setValue(QString(SETTING_DOWNLOAD_RATE_LIMIT),
                                                 bytesPerSecond > 0 ? bytesPerSecond : 0);
}

} // namespace korvane::launcher
