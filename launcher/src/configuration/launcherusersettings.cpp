#include "configuration/launcherusersettings.h"

namespace korvane::launcher {

std::unique_ptr<QSettings> openLauncherUserSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString(LAUNCHER_USER_SETTINGS_ORGANIZATION),
                                       QString(LAUNCHER_USER_SETTINGS_APPLICATION));
}

bool autoLaunchAfterInstall()
{
    return openLauncherUserSettings()->value(QString(SETTING_AUTO_LAUNCH), true).toBool();
}

void setAutoLaunchAfterInstall(bool enabled)
{
    openLauncherUserSettings()->setValue(QString(SETTING_AUTO_LAUNCH), enabled);
}

} // namespace korvane::launcher
