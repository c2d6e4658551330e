#include "clientstart.h"

#include "configuration/gameclientcontract.h"
#include "configuration/package.h"
#include "installation/installationmanager.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

namespace korvane::launcher {

TClientStart::EResult TClientStart::startPackage(const TInstallationManager& installationManager,
                                                 const std::shared_ptr<TPackage>& package)
{
    if (!package) {
        return EResult::NothingToStart;
    }
    qInfo() << "startPackageAndExit" << package->packageName() << " Thread: " << QThread::currentThreadId();

    const QString executable = installationManager.getPackageExecutable(package);
    QStringList parameters = installationManager.getPackageExecutableParameters(package);
    // Read for the log only: a missing or broken settings file never stops the start.
    readGraphicsAPISetting(getSettingsPath(installationManager, package));
    parameters = gameclient::clientStartArguments(parameters, package->isPatchedDuringThisLauncherExecution());

    if (executable.isEmpty()) {
        return EResult::NothingToStart;
    }
    const QString workingDirectory = QFileInfo(executable).absolutePath();
    if (!QProcess::startDetached(executable, parameters, workingDirectory)) {
        qWarning() << "Could not start" << executable;
        return EResult::StartFailed;
    }
    return EResult::Started;
}

QString TClientStart::getSettingsPath(const TInstallationManager& installationManager,
                                      const std::shared_ptr<TPackage>& package)
{
    if (!installationManager.isPackageDirectoryUsable(package)) {
        return {};
    }
    return gameclient::clientSettingsFilePath(installationManager.getPackageDirectory(package));
}

int TClientStart::readGraphicsAPISetting(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "Could not open settings file:" << path;
        return 0;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qWarning() << "JSON parse error:" << parseError.errorString();
        return 0;
    }
    if (!document.isObject()) {
        qWarning() << "JSON is not an object!";
        return 0;
    }
    const QJsonObject settings = document.object();
    if (!settings.contains(gameclient::GRAPHICS_API_KEY)) {
        qWarning() << "GraphicsAPI key not found!";
        return 0;
    }
    return settings.value(gameclient::GRAPHICS_API_KEY).toInt();
}

} // namespace korvane::launcher
