#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvane::packaging {

// Points one package of a configuration document back at an earlier release
// of it that is still published: every build's manifests become that
// release's kept copies (see releasehistory.h), any staged rollout of the
// package ends, and the document is written again with pins, a higher serial
// and, with a key, its signature. Launchers then update back to that release,
// reusing what is on their disk. Refused (TPackagingError, the document left
// as it was) when a build's folder has no such release or a chunk it names is
// missing or of the wrong size.
class TReleaseRollback
{
public:
    static void rollBack(const QString& configurationPath, const QString& packageName, const QString& version,
                         const QByteArray& signingKeyPem, std::optional<qint64> serial = std::nullopt);
};

} // namespace korvane::packaging
