#pragma once

#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// What passes between the launcher and the game client. The client is an outside
// program: the launcher starts it detached and exits, and they meet only through
// the start parameters and the files named here. Header-only, so the sample
// client can share the names without linking the launcher's libraries.
namespace korvane::launcher::gameclient {

// Appended to the manifest's parameters when the launcher installed, updated or
// verified the package during its current run.
inline const QString PACKAGE_IS_UP_TO_DATE_ARGUMENT = QStringLiteral("--package-is-up-to-date");

// Folder inside the package's installation directory where the client keeps its
// settings and where the launcher puts the account group copy.
inline const QString CLIENT_SETTINGS_FOLDER = QStringLiteral("KorvaneOnlineClient_Data/Data/Settings");
// The client's own settings file (read by the launcher before a start).
inline const QString CLIENT_SETTINGS_FILE_NAME = QStringLiteral("settings.json");
inline const QString GRAPHICS_API_KEY = QStringLiteral("GraphicsAPI");
// Default name of the account group file and its member with the group key.
inline const QString ACCOUNT_GROUP_FILE_NAME = QStringLiteral("accountgroup.json");
inline const QString ACCOUNT_GROUP_KEY = QStringLiteral("Key");

// Written by the launcher under the user's generic data location.
inline const QString SHARED_IDENTIFIER_RELATIVE_PATH = QStringLiteral("/Korvane Online/korvaneShared.json");
inline const QString DEVICE_IDENTIFIER_KEY = QStringLiteral("DeviceIdentifier");

// Full path of the file with the device identifier shared with the client.
inline QString sharedIdentifierFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + SHARED_IDENTIFIER_RELATIVE_PATH;
}

// The client's settings file inside a package's installation directory.
inline QString clientSettingsFilePath(const QDir& packageDirectory)
{
    return QDir::cleanPath(packageDirectory.absolutePath() + QLatin1Char('/') + CLIENT_SETTINGS_FOLDER +
                           QLatin1Char('/') + CLIENT_SETTINGS_FILE_NAME);
}

// The account group copy inside a package's installation directory.
inline QString accountGroupCopyPath(const QDir& packageDirectory, const QString& fileName = ACCOUNT_GROUP_FILE_NAME)
{
    return QDir::cleanPath(packageDirectory.absolutePath() + QLatin1Char('/') + CLIENT_SETTINGS_FOLDER +
                           QLatin1Char('/') + fileName);
}

// The arguments a client is started with.
inline QStringList clientStartArguments(const QStringList& manifestParameters, bool packageIsUpToDate)
{
    QStringList arguments = manifestParameters;
    if (packageIsUpToDate) {
        arguments << PACKAGE_IS_UP_TO_DATE_ARGUMENT;
    }
    return arguments;
}

} // namespace korvane::launcher::gameclient
