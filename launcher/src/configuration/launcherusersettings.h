#pragma once

#include "shared/launcheruserstore.h"

#include <QLatin1String>
#include <QString>

namespace korvane::launcher {

// Keys of the launcher's user settings store that the window and its items use
// (the language is the translation manager's).
inline constexpr QLatin1String SETTING_WINDOW_POSITION("windowPos");
// Absent means true.
inline constexpr QLatin1String SETTING_AUTO_LAUNCH("autoLaunchAfterInstall");
// Bytes per second for all chunk downloads together; absent or 0 means no limit.
inline constexpr QLatin1String SETTING_DOWNLOAD_RATE_LIMIT("downloadRateLimit");

// The automatic start after an installation; absent means true.
bool autoLaunchAfterInstall();
void setAutoLaunchAfterInstall(bool enabled);

// The saved download rate limit in bytes per second; 0 (also for a missing,
// negative or unreadable value) means no limit.
qint64 downloadRateLimitSetting();
void setDownloadRateLimitSetting(qint64 bytesPerSecond);

// The release channel a player chose for a client package ("beta", ...), kept
// per package name; empty (also for "live") means the main configuration's.
QString packageChannelSettingKey(const QString& packageName);
QString packageChannelSetting(const QString& packageName);
void setPackageChannelSetting(const QString& packageName, const QString& channel);

} // namespace korvane::launcher
