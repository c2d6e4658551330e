/*
 * Starts an installed package's game client. The executable and its parameters come from the
 * installation manager; the client's graphics API setting is read from its settings file for the
 * log; and the parameters are adjusted by gameclient::clientStartArguments before the executable
 * is launched detached in its own folder. The settings path and settings reading are separate
 * helpers that return an empty path or 0 instead of failing.
 */
#include "clientstart.h"
#include "application/applicationlog.h"

#include "configuration/gameclientcontract.h"
#include "configuration/package.h"
#include "installation/installationmanager.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace korvane::launcher {

TClientStart::EResult TClientStart::startPackage(const TInstallationManager& installationManager,
                                                 const std::shared_ptr<TPackage>& package)
{
    // A null package returns before anything is logged.
    if (!package) {
        return EResult::NothingToStart;
    }
    qCInfo(lcApplication) << "startPackageAndExit" << package->packageName();

    const QString executable = installationManager.getPackageExecutable(package);
    QStringList parameters = installationManager.getPackageExecutableParameters(package);
    // Read for the log only: a missing or broken settings file never stops the start.
    readGraphicsAPISetting(getSettingsPath(installationManager, package));
    // Whether the package was patched during this launcher run is passed on to shape the client's
    // arguments.
    parameters = gameclient::clientStartArguments(parameters, package->isPatchedDuringThisLauncherExecution());

    // The empty-executable check comes after the settings read, so even a package with nothing to
    // start has its setting logged.
    if (executable.isEmpty()) {
        return EResult::NothingToStart;
    }
    const QString workingDirectory = QFileInfo(executable).absolutePath();
    // The launcher does not wait for the client; only a failure to start the process at all is
    // reported.
    if (!QProcess::startDetached(executable, parameters, workingDirectory)) {
        qCWarning(lcApplication) << "Could not start" << executable;
        return EResult::StartFailed;
    }
    return EResult::Started;
}

QString TClientStart::getSettingsPath(const TInstallationManager& installationManager,
                                      const std::shared_ptr<TPackage>& package)
{
    // An unusable folder yields an empty path, which readGraphicsAPISetting then fails to open and
    // reports with a warning.
    if (!installationManager.isPackageDirectoryUsable(package)) {
        return {};
    }
    return gameclient::clientSettingsFilePath(installationManager.getPackageDirectory(package));
}

int TClientStart::readGraphicsAPISetting(const QString& path)
{
    QFile file(path);
    // Every failure returns 0, the same value a file may hold for the key, so only the warning
    // tells the two apart.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(lcApplication) << "Could not open settings file:" << path;
        return 0;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCWarning(lcApplication) << "JSON parse error:" << parseError.errorString();
        return 0;
    }
    if (!document.isObject()) {
        qCWarning(lcApplication) << "JSON is not an object!";
        return 0;
    }
    const QJsonObject settings = document.object();
    if (!settings.contains(gameclient::GRAPHICS_API_KEY)) {
        qCWarning(lcApplication) << "GraphicsAPI key not found!";
        return 0;
    }
    return settings.value(gameclient::GRAPHICS_API_KEY).toInt();
}

} // namespace korvane::launcher
