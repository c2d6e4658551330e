#pragma once

#include <QSettings>

#include <memory>

namespace shared {

// The launcher's own user settings store (window position, language, automatic
// start): organisation "Halvrin", application "KorvaneOnlineLauncher". Named here
// so the support library and the application open the same store.
inline constexpr char LAUNCHER_USER_SETTINGS_ORGANIZATION[] = "Halvrin";
inline constexpr char LAUNCHER_USER_SETTINGS_APPLICATION[] = "KorvaneOnlineLauncher";

inline std::unique_ptr<QSettings> openLauncherUserSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromLatin1(LAUNCHER_USER_SETTINGS_ORGANIZATION),
                                       QString::fromLatin1(LAUNCHER_USER_SETTINGS_APPLICATION));
}

} // namespace shared
