#pragma once

#include <QLatin1String>
#include <QSettings>

#include <memory>

namespace korvane::launcher {

// The launcher's own user settings store (window position, language, automatic
// start), kept apart from the application's default store. Reachable from every
// layer, so the window and its items need not know the application object.
inline constexpr QLatin1String LAUNCHER_USER_SETTINGS_ORGANIZATION("Halvrin");
inline constexpr QLatin1String LAUNCHER_USER_SETTINGS_APPLICATION("KorvaneOnlineLauncher");

inline constexpr QLatin1String SETTING_WINDOW_POSITION("windowPos");
inline constexpr QLatin1String SETTING_LANGUAGE("language");
// Absent means true.
inline constexpr QLatin1String SETTING_AUTO_LAUNCH("autoLaunchAfterInstall");

std::unique_ptr<QSettings> openLauncherUserSettings();

// The automatic start after an installation; absent means true.
bool autoLaunchAfterInstall();
void setAutoLaunchAfterInstall(bool enabled);

} // namespace korvane::launcher
