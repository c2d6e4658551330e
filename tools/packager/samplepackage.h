#pragma once

#include "packagepublisher.h"

#include <QString>

namespace korvane::packaging {

// The sample game package of the demo and the end-to-end tests: the sample
// client as the executable, the client's settings file, some game data, and an
// empty file, so that an installation exercises every kind of file.
class TSamplePackage
{
public:
    static const QString EXECUTABLE_PATH;
    static const QString EMPTY_FILE_PATH;

    // Lays out the package's files in directory (which must not exist yet or
    // be empty). The content depends only on the client and the version.
    static void stage(const QString& clientExecutable, const QString& directory, const QString& version);

    // Stages into a temporary folder and publishes to outputDirectory, signed
    // when a key is given.
    static TPublishResult publish(const QString& clientExecutable, const QString& outputDirectory,
                                  const QString& version, int compressionLevel = RELEASE_COMPRESSION_LEVEL,
                                  const QByteArray& signingKeyPem = QByteArray());
};

} // namespace korvane::packaging
