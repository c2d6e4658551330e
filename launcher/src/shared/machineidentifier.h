#pragma once

#include <QString>
#include <QStringList>

namespace shared {

// Operating systems and processor architectures as the small integer codes the
// launcher configuration document's builds are matched against.
enum class EOperatingSystem : int
{
    Unknown = 0,
    Windows = 1,
    MacOS = 2,
    Linux = 3
};
enum class EArchitecture : int
{
    Unknown = 0,
    I386 = 1,
    X86_64 = 2
};

// What the launcher needs to know about the machine it runs on: which builds fit
// it, and a stable anonymous identifier for the hardware survey.
class TMachineIdentifier
{
public:
    // Mixed into every identifier so that it cannot be matched against hardware
    // addresses seen elsewhere. Changing it changes every machine's identifier.
    static const char* const IDENTIFIER_SALT;

    static EOperatingSystem getOperatingSystem();
    // The architecture the launcher was compiled for, not the processor it runs
    // on: a translated x86_64 launcher still needs x86_64 builds.
    static EArchitecture getBuildArchitecture();
    // SHA-1 (40 lowercase hex digits) of the salt and the hardware addresses of all
    // network interfaces; computed on the first call and kept for the process.
    static QString getUniqueIdentifier();

    // The decisions behind the above, on given inputs.
    static EOperatingSystem operatingSystemFor(const QString& productType, const QString& kernelType);
    static EArchitecture architectureFor(const QString& buildCpuArchitecture);
    static QString identifierFor(const QStringList& hardwareAddresses);
};

} // namespace shared
