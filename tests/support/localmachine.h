#pragma once

// The system and architecture names a configuration document uses for this
// machine, so that test documents offer builds the launcher picks here; empty
// on a machine the launcher has no code for (suites that need one skip then).

#include "shared/machineidentifier.h"

#include <QString>

namespace korvane::test {

inline QString localOperatingSystemName()
{
    switch (shared::TMachineIdentifier::getOperatingSystem()) {
    case shared::EOperatingSystem::Windows:
        return QStringLiteral("windows");
    case shared::EOperatingSystem::MacOS:
        return QStringLiteral("macos");
    case shared::EOperatingSystem::Linux:
        return QStringLiteral("linux");
    case shared::EOperatingSystem::Unknown:
        break;
    }
    return {};
}

inline QString localArchitectureName()
{
    switch (shared::TMachineIdentifier::getBuildArchitecture()) {
    case shared::EArchitecture::I386:
        return QStringLiteral("i386");
    case shared::EArchitecture::X86_64:
        return QStringLiteral("x86_64");
    case shared::EArchitecture::Unknown:
        break;
    }
    return {};
}

} // namespace korvane::test
