#pragma once

#include <QStringList>

namespace korvane::launcher {

// The release public keys built into the program (the CMake cache variable
// KORVANE_RELEASE_PUBLIC_KEYS), trusted whatever the settings file says: a
// launcher whose settings file was lost, or replaced by the compiled-in copy,
// still checks every release document. Defined in a generated source file of
// its own, so that a program can be linked with other keys.
QStringList builtInReleasePublicKeys();

} // namespace korvane::launcher
