#pragma once

#include <QByteArray>
#include <QString>

#include <QList>
#include <QPair>
#include <QStringList>

#include <optional>

namespace korvane::packaging {

// Writes the launcher configuration document from a description in the
// document's own shape ("launcher", "packages" with "builds" and
// "maintenance", the endpoint URLs and the two flags). The launcher reads the
// document leniently and turns every mistake into a silent default, so the
// description is checked strictly here instead: unknown keys, wrong types,
// unknown systems or architectures, endpoint URLs that are not absolute,
// build URLs the launcher would resolve wrongly, duplicate package names or
// builds, and dates without a time zone are all refused. Dates are written as
// seconds since 1970 (UTC), which no reader can take for local time.
// Mirrors given on the command line, added after those the description names:
// for every build (global) and for every build of one package (by its name).
struct TMirrorOptions
{
    QStringList global;
    QList<QPair<QString, QString>> perPackage;
};

class TConfigurationWriter
{
public:
    // Throws TPackagingError naming the first problem.
    // serial, when given, becomes the document's "serial": the publish counter
    // with which launchers that check signatures refuse an older document.
    static QByteArray fromDescription(const QByteArray& description, std::optional<qint64> serial = std::nullopt,
                                      const TMirrorOptions& mirrors = {});
    // Every build's manifests published below the output's folder are pinned by
    // their SHA-256. With a signing key the document gets a serial (the given
    // one, or one above that of the document being replaced and not below the
    // current time in seconds, so it increases even when the output starts
    // afresh), every manifest must be pinned, and the detached signature is
    // written beside it. expiresInDays gives the document an expiry after which
    // launchers that check signatures refuse it.
    static void writeFromDescriptionFile(const QString& descriptionPath, const QString& outputPath,
                                         const QByteArray& signingKeyPem = QByteArray(),
                                         std::optional<qint64> serial = std::nullopt,
                                         std::optional<qint64> expiresInDays = std::nullopt,
                                         const TMirrorOptions& mirrors = {});
    // The serial a signed publish to outputPath gets when none is given.
    static qint64 nextSerial(const QString& outputPath);
};

} // namespace korvane::packaging
