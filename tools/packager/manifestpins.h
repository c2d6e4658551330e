#pragma once

#include <QJsonObject>
#include <QString>

namespace korvane::packaging {

// Pins every build's manifests in a configuration document to the SHA-256 of the
// manifest files published beside it ("sha256" and "assetssha256"), so that a
// launcher checking signatures takes exactly those manifests and no other, even
// an older one signed with the same key.
class TManifestPins
{
public:
    // folder: where the configuration is published; relative build URLs name
    // files below it. With required (a signed configuration) a manifest that
    // cannot be pinned (named by a full URL, or not published yet) is an error
    // (TPackagingError); otherwise it is left unpinned.
    static void pin(QJsonObject& document, const QString& folder, bool required);
};

} // namespace korvane::packaging
