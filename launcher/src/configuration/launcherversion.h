#pragma once

#include <QString>

namespace korvane::launcher {

// The launcher's own version: logged at start and compared with the version of
// the launcher package on the server by the self-update check.
inline const QString LAUNCHER_VERSION = QStringLiteral("0.0.27");

} // namespace korvane::launcher
