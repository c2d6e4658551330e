#pragma once

#include <QString>

namespace korvane::launcher {

// The launcher's own version: logged at start and compared with the version of
// the launcher package on the server by the self-update check. Generated from
// the project version in the top CMakeLists.txt, the only place it is written.
extern const QString LAUNCHER_VERSION;

} // namespace korvane::launcher
