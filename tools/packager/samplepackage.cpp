/*
 * Builds a small, repeatable game package on disk and publishes it. stage copies the sample client
 * in as an executable and writes a settings JSON, a version file, a generated data file of fixed
 * size and an empty log file. publish stages into a temporary folder, which is deleted when the
 * call ends, and hands it to TPackagePublisher with fixed options. The generated data depends only
 * on the version string, so two stages of the same version with the same client produce identical
 * files.
 */
#include "samplepackage.h"

#include "atomicwrite.h"
#include "packagingerror.h"

#include "configuration/gameclientcontract.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace korvane::packaging {

namespace gameclient = korvane::launcher::gameclient;

const QString TSamplePackage::EXECUTABLE_PATH = QStringLiteral("KorvaneOnlineClient");
const QString TSamplePackage::EMPTY_FILE_PATH = QStringLiteral("KorvaneOnlineClient_Data/Data/Logs/client.log");

namespace {

constexpr qsizetype WORLD_SIZE = 3 * 1024 * 1024 + 517;

// Game-like data: stretches of noise and of repeated records, the same bytes
// for the same version on every machine.
QByteArray worldData(const QString& version)
{
    QByteArray data;
    data.reserve(WORLD_SIZE);
    quint32 state = 2463534242u;
    for (const QChar character : version) {
        // The version is folded into the seed by a multiply-by-31 hash of its UTF-16 units. The
        // same version always gives the same stream, and a different version almost always gives a
        // different one.
        state = state * 31u + character.unicode();
    }
    while (data.size() < WORLD_SIZE) {
        // A 32-bit xorshift step. Each step appends either a text record or the four raw state
        // bytes, chosen by state % 3.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        if (state % 3 == 0) {
            data.append(QByteArray("tile;forest;lod0;spawn;") + QByteArray::number(state % 977) + '\n');
        } else {
            data.append(reinterpret_cast<const char*>(&state), sizeof(state));
        }
    }
    // The last record can run past the end, so the data is cut back to exactly WORLD_SIZE bytes.
    data.truncate(WORLD_SIZE);
    return data;
}

} // namespace

void TSamplePackage::stage(const QString& clientExecutable, const QString& directory, const QString& version)
{
    if (!QFileInfo(clientExecutable).isFile()) {
        throw TPackagingError(QStringLiteral("Sample client '%1' does not exist.").arg(clientExecutable));
    }
    QFile client(clientExecutable);
    if (!client.open(QIODevice::ReadOnly)) {
        throw TPackagingError(QStringLiteral("Cannot read sample client '%1'.").arg(clientExecutable));
    }
    const QString executablePath = directory + QLatin1Char('/') + EXECUTABLE_PATH;
    writeFileAtomically(executablePath, client.readAll());
    // Adds the execute bits for owner, group and others to the permissions the write left, so a
    // source scan that accepts any execute bit marks the file executable.
    QFile::setPermissions(executablePath,
                          QFile::permissions(executablePath) | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                              QFileDevice::ExeOther);

    const QString settingsFolder = directory + QLatin1Char('/') + gameclient::CLIENT_SETTINGS_FOLDER;
    const QJsonObject settings{{gameclient::GRAPHICS_API_KEY, 1}};
    writeFileAtomically(settingsFolder + QLatin1Char('/') + gameclient::CLIENT_SETTINGS_FILE_NAME,
                        QJsonDocument(settings).toJson());
    writeFileAtomically(directory + QStringLiteral("/KorvaneOnlineClient_Data/Data/version.txt"),
                        version.toUtf8() + '\n');
    writeFileAtomically(directory + QStringLiteral("/KorvaneOnlineClient_Data/Data/Maps/world.pak"),
                        worldData(version));
    // A zero-byte file, written with an empty array, so the package has an entry with no content.
    writeFileAtomically(directory + QLatin1Char('/') + EMPTY_FILE_PATH, QByteArray());
}

TPublishResult TSamplePackage::publish(const QString& clientExecutable, const QString& outputDirectory,
                                       const QString& version, int compressionLevel, const QByteArray& signingKeyPem)
{
    // QTemporaryDir deletes the folder and all it holds when publish returns or throws. Publishing
    // must therefore finish inside this call.
    QTemporaryDir staging;
    if (!staging.isValid()) {
        throw TPackagingError(QStringLiteral("Cannot create a staging folder: %1").arg(staging.errorString()));
    }
    stage(clientExecutable, staging.path(), version);
    TPublishOptions options;
    options.sourceDirectory = staging.path();
    options.outputDirectory = outputDirectory;
    options.version = version;
    options.executable = EXECUTABLE_PATH;
    options.generation = QStringLiteral("second");
    options.variant = QStringLiteral("regular");
    options.parameters = QStringList{QStringLiteral("--windowed")};
    options.compressionLevel = compressionLevel;
    options.signingKeyPem = signingKeyPem;
    return TPackagePublisher(options).publish();
}

} // namespace korvane::packaging
