#pragma once

#include <QJsonValue>
#include <QUrl>

#include <optional>
#include <vector>

namespace korvane::launcher {

// The "mirrors" member of the configuration document (at its root, for every
// build, or in one build): an array of absolute http or https URLs, each a
// content base holding a copy of the folder the document was fetched from.
// Entries of any other kind are dropped with a warning. Empty when the member
// is absent or not an array (no list given); an empty array is a list too.
std::optional<std::vector<QUrl>> readMirrorList(const QJsonValue& member);

} // namespace korvane::launcher
