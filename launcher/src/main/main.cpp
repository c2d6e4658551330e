#include "application/launcherapplication.h"
#include "configuration/commandlineinterpreter.h"
#include "configuration/launcherversion.h"
#include "main/logging.h"
#include "main/mainlog.h"
#include "main/windowsnapshot.h"
#include "shared/firstinstancetester.h"

#include <QDebug>
#include <QThread>

#include <cstdio>
#include <exception>
#include <memory>

using korvane::launcher::LAUNCHER_VERSION;
using korvane::launcher::TCommandLineInterpreter;
using korvane::launcher::TLauncherApplication;

namespace {

// Null when another launcher holds the single-instance segment after every attempt.
std::unique_ptr<shared::FirstInstanceTester> claimSingleInstance(int attempts)
{
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        auto tester = std::make_unique<shared::FirstInstanceTester>();
        if (tester->isFirstInstance()) {
            return tester;
        }
        tester.reset();
        if (attempt < attempts) {
            QThread::msleep(200);
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char* argv[])
{
    TLauncherApplication application(argc, argv);

    // TLS key logging is a debugging aid that writes session secrets to disk; it is
    // never switched on for players, so SSLKEYLOGFILE is left as the user set it.

    std::unique_ptr<shared::FirstInstanceTester> tester;
    try {
        tester = claimSingleInstance(TCommandLineInterpreter::singleInstanceAttempts(application.arguments()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Single-instance test failed: %s\n", error.what());
        return 1;
    }
    if (!tester) {
        qCCritical(lcMain) << "Version: " << LAUNCHER_VERSION << "already running";
        return 0;
    }

    korvane::launcher::setupLogger();
    qCInfo(lcMain) << "Version: " << LAUNCHER_VERSION;
    application.logProxyChoice();

    application.handleTerminationRequests();
    korvane::launcher::TWindowSnapshot::startFromEnvironment(&application);
    application.startLoadingMainLauncherConfiguration();
    const int exitCode = application.exec();
    tester.reset();
    return exitCode;
}
