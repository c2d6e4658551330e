#pragma once

#include "shared/launcheruserstore.h"

#include <QLatin1String>

namespace korvane::launcher {

// Keys of the launcher's user settings store that the window and its items use
// (the language is the translation manager's).
inline constexpr QLatin1String SETTING_WINDOW_POSITION("windowPos");
// Absent means true.
inline constexpr QLatin1String SETTING_AUTO_LAUNCH("autoLaunchAfterInstall");

// The automatic start after an installation; absent means true.
bool autoLaunchAfterInstall();
void setAutoLaunchAfterInstall(bool enabled);

} // namespace korvane::launcher
