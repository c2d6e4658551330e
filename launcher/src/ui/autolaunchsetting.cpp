/*
 * Keeps the one auto-launch flag in the stored user settings, and signals listeners only when a
 * write changes it.
 */
#include "ui/autolaunchsetting.h"

#include "configuration/launcherusersettings.h"

namespace korvane::launcher {

TAutoLaunchSetting& TAutoLaunchSetting::instance()
{
    static TAutoLaunchSetting setting;
    return setting;
}

bool TAutoLaunchSetting::value() const
{
    return autoLaunchAfterInstall();
}

void TAutoLaunchSetting::setValue(bool enabled)
{
    const bool previous = value();
    setAutoLaunchAfterInstall(enabled);
    // Compared with the value read before the write, so rewriting the same value stays silent.
    if (previous != enabled) {
        emit changed(enabled);
    }
}

} // namespace korvane::launcher
