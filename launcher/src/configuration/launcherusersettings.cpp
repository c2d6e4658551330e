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

} // namespace korvane::launcher
