#pragma once

#include <QString>

#include <memory>

namespace korvane::launcher {

class TInstallationManager;
class TPackage;

// Starting the game client of an installed package: a detached process with the
// manifest's parameters, in the executable's own folder, with the launcher's
// environment. The launcher never waits for it.
class TClientStart
{
public:
    enum class EResult
    {
        NothingToStart, // the package names no executable here
        Started,
        StartFailed,
    };

    static EResult startPackage(const TInstallationManager& installationManager,
                                const std::shared_ptr<TPackage>& package);

    // The client's own settings file inside the package's installation; empty
    // when the package has no usable folder here.
    static QString getSettingsPath(const TInstallationManager& installationManager,
                                   const std::shared_ptr<TPackage>& package);
    // "GraphicsAPI" of the client's settings, or 0 with a warning when the file
    // cannot be read or does not hold it.
    static int readGraphicsAPISetting(const QString& path);
};

} // namespace korvane::launcher
