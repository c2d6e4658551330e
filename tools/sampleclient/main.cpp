// Sample game client. It honours the launcher's side of the contract and nothing
// more: any parameters are accepted, the account group copy, the shared device
// identifier file and the client's own settings file are read if present, and
// everything received is printed and written to "sampleclient-report.json" next
// to the executable (or to the path in KORVANE_SAMPLECLIENT_REPORT), where tests
// and the demo can check how it was started.

#include "configuration/gameclientcontract.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace gameclient = korvane::launcher::gameclient;

namespace {

const QString REPORT_FILE_NAME = QStringLiteral("sampleclient-report.json");
// Lets a test keep the report out of the package directory, which a later scan
// would otherwise find as a file the manifest does not know.
const char* const REPORT_PATH_VARIABLE = "KORVANE_SAMPLECLIENT_REPORT";
const QString DATA_FOLDER_NAME = QStringLiteral("KorvaneOnlineClient_Data");
// How far above its own folder the client looks for the package's data folder.
constexpr int MAX_LEVELS_UP = 8;

// The package's installation directory: the nearest folder, starting with the
// executable's own, that holds the client's data folder. The executable may sit
// anywhere below it, as the manifest decides.
QDir findPackageDirectory(const QDir& executableDirectory)
{
    QDir candidate = executableDirectory;
    for (int level = 0; level <= MAX_LEVELS_UP; ++level) {
        if (candidate.exists(DATA_FOLDER_NAME)) {
            return candidate;
        }
        if (!candidate.cdUp()) {
            break;
        }
    }
    return executableDirectory;
}

// {"path", "present", "content"} or {"path", "present", "error"} for one JSON file.
QJsonObject readJsonFile(const QString& path)
{
    QJsonObject result{{"path", path}, {"present", QFileInfo(path).isFile()}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.insert("error", file.errorString());
        return result;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.insert("error", parseError.errorString());
    } else if (!document.isObject()) {
        result.insert("error", QStringLiteral("not a JSON object"));
    } else {
        result.insert("content", document.object());
    }
    return result;
}

QJsonValue member(const QJsonObject& file, const QString& key)
{
    return file.value("content").toObject().value(key);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);

    const QStringList arguments = application.arguments().mid(1);
    const QDir executableDirectory(QCoreApplication::applicationDirPath());
    const QDir packageDirectory = findPackageDirectory(executableDirectory);

    const QJsonObject accountGroup = readJsonFile(gameclient::accountGroupCopyPath(packageDirectory));
    const QJsonObject sharedIdentifier = readJsonFile(gameclient::sharedIdentifierFilePath());
    const QJsonObject settings = readJsonFile(gameclient::clientSettingsFilePath(packageDirectory));

    const QJsonObject report{
        {"executable", QCoreApplication::applicationFilePath()},
        {"arguments", QJsonArray::fromStringList(arguments)},
        {"packageIsUpToDate", arguments.contains(gameclient::PACKAGE_IS_UP_TO_DATE_ARGUMENT)},
        {"workingDirectory", QDir::currentPath()},
        {"packageDirectory", packageDirectory.absolutePath()},
        {"accountGroup", accountGroup},
        {"accountGroupKey", member(accountGroup, gameclient::ACCOUNT_GROUP_KEY)},
        {"sharedIdentifier", sharedIdentifier},
        {"deviceIdentifier", member(sharedIdentifier, gameclient::DEVICE_IDENTIFIER_KEY)},
        {"settings", settings},
        {"graphicsApi", member(settings, gameclient::GRAPHICS_API_KEY)},
        {"startedAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
    };
    const QByteArray text = QJsonDocument(report).toJson(QJsonDocument::Indented);

    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);

    const QString reportPath = qEnvironmentVariableIsEmpty(REPORT_PATH_VARIABLE)
        ? executableDirectory.filePath(REPORT_FILE_NAME)
        : qEnvironmentVariable(REPORT_PATH_VARIABLE);
    QFile reportFile(reportPath);
    if (!reportFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || reportFile.write(text) != text.size()) {
        std::fprintf(stderr, "Could not write %s: %s\n", qPrintable(reportFile.fileName()),
                     qPrintable(reportFile.errorString()));
    }
    return 0;
}
