#include "shared/machineidentifier.h"

#include <QCryptographicHash>
#include <QNetworkInterface>
#include <QSysInfo>

namespace shared {

const char* const TMachineIdentifier::IDENTIFIER_SALT = "145fede3-62dc-4bea-968d-4b47ccbcee27";

EOperatingSystem TMachineIdentifier::getOperatingSystem()
{
    return operatingSystemFor(QSysInfo::productType(), QSysInfo::kernelType());
}

EArchitecture TMachineIdentifier::getBuildArchitecture()
{
    return architectureFor(QSysInfo::buildCpuArchitecture());
}

QString TMachineIdentifier::getUniqueIdentifier()
{
    static const QString identifier = [] {
        QStringList hardwareAddresses;
        const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface& networkInterface : interfaces) {
            hardwareAddresses << networkInterface.hardwareAddress();
        }
        return identifierFor(hardwareAddresses);
    }();
    return identifier;
}

EOperatingSystem TMachineIdentifier::operatingSystemFor(const QString& productType, const QString& kernelType)
{
    if (productType == QLatin1String("windows")) {
        return EOperatingSystem::Windows;
    }
    if (productType == QLatin1String("macos") || productType == QLatin1String("osx") ||
        productType == QLatin1String("darwin")) {
        return EOperatingSystem::MacOS;
    }
    if (kernelType == QLatin1String("linux")) {
        return EOperatingSystem::Linux;
    }
    return EOperatingSystem::Unknown;
}

EArchitecture TMachineIdentifier::architectureFor(const QString& buildCpuArchitecture)
{
    if (buildCpuArchitecture == QLatin1String("i386")) {
        return EArchitecture::I386;
    }
    if (buildCpuArchitecture == QLatin1String("x86_64")) {
        return EArchitecture::X86_64;
    }
    return EArchitecture::Unknown;
}

QString TMachineIdentifier::identifierFor(const QStringList& hardwareAddresses)
{
    QCryptographicHash digest(QCryptographicHash::Sha1);
    digest.addData(QString::fromLatin1(IDENTIFIER_SALT).toLocal8Bit());
    for (const QString& address : hardwareAddresses) {
        digest.addData(address.toLocal8Bit());
    }
    return QString::fromLatin1(digest.result().toHex());
}

} // namespace shared
