#pragma once

#include <QByteArray>
#include <QString>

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
class TConfigurationWriter
{
public:
    // Throws TPackagingError naming the first problem.
    static QByteArray fromDescription(const QByteArray& description);
    static void writeFromDescriptionFile(const QString& descriptionPath, const QString& outputPath);
};

} // namespace korvane::packaging
