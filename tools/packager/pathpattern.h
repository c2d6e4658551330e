#pragma once

#include <QString>

namespace korvane::packaging {

// Whether a '/'-separated relative path matches a pattern: '*' matches within
// one path component, '**' across components ("**/" also matches no folder),
// '?' one character other than '/'; everything else literally, and the whole
// path must match.
bool matchesPathPattern(const QString& relativePath, const QString& pattern);

} // namespace korvane::packaging
