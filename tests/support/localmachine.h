#pragma once

// The system and architecture names a configuration document uses for this
// machine, so that test documents offer builds the launcher picks here.

#include "shared/machineidentifier.h"

#include <QString>

namespace korvane::test {

inline QString localOperatingSystemName()
{
    switch (shared::TMachineIdentifier::getOperatingSystem()) {
    case int(shared::EOperatingSystem::Windows):
        return QStringLiteral("windows");
    case int(shared::EOperatingSystem::MacOS):
        return QStringLiteral("macos");
    default:
        return QStringLiteral("linux");
    }
}

inline QString localArchitectureName()
{
    return shared::TMachineIdentifier::getBuildArchitecture() == int(shared::EArchitecture::I386)
        ? QStringLiteral("i386")
        : QStringLiteral("x86_64");
}

} // namespace korvane::test
