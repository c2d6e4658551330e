// The configuration document reader: anything that is not JSON throws
// TLauncherConfigurationException; the rest is read leniently.
#include "fuzzsupport.h"

#include "configuration/launcherconfigurationreader.h"

#include <QUrl>

// Runs once before any input and does the shared fuzz setup.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    korvane::fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A fixed base URL that the reader is given with every input. It is static, so it is built
    // only once.
    static const QUrl base(QStringLiteral("https://cdn.example.invalid/launcher/"));
    // Only TLauncherConfigurationException is caught; any other exception or a crash is reported
    // by the fuzzer.
    try {
        const korvane::launcher::TLauncherConfigurationReader reader(korvane::fuzz::bytes(data, size), base);
        // Every accepted package runs its maintenance checks and its build matching.
        for (const auto& package : reader.packages()) {
            (void)package->maintenanceActive();
            (void)package->maintenanceUpcoming();
            (void)package->findBuildMatchingLocalArchitectureAndOS();
        }
        (void)reader.packagesFilteredByLocalArchitectureAndOS();
    } catch (const korvane::launcher::TLauncherConfigurationException&) { }
    return 0;
}
