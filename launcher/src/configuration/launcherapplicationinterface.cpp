/*
 * Keeps the one registered application pointer in a file-local variable; registering again
 * replaces it, and registering null clears it.
 */
#include "launcherapplicationinterface.h"

namespace korvane::launcher {

namespace {
ILauncherApplication* registeredApplication = nullptr;
}

ILauncherApplication* ILauncherApplication::instance()
{
    return registeredApplication;
}

void ILauncherApplication::registerInstance(ILauncherApplication* application)
{
    registeredApplication = application;
}

} // namespace korvane::launcher
