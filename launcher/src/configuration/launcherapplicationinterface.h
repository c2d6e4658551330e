#pragma once

#include <QString>

namespace korvane::launcher {

// What the lower layers (installation manager, main window) may ask of the
// application object. The application object implements it and registers itself,
// so those layers never link against the application library.
class ILauncherApplication
{
public:
    virtual ~ILauncherApplication() = default;

    // Posts one funnel step; firstTimeKey names the settings flag that records
    // whether the endpoint has accepted this step before.
    virtual void sendFunnelEvent(const QString& step, const QString& firstTimeKey) = 0;

    // The registered application object, or null before it exists (and in tests
    // that build lower layers alone).
    static ILauncherApplication* instance();
    static void registerInstance(ILauncherApplication* application);
};

} // namespace korvane::launcher
