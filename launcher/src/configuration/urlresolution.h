#pragma once

#include <QString>
#include <QUrl>

namespace korvane::launcher {

// Resolves a URL written in a catalogue or manifest against the base directory of
// the document it came from. A URL with a scheme is taken unchanged, query and
// all. A relative one is appended to the base path, joined by "/" only when
// neither side supplies one (so a leading "/" keeps a doubled slash rather than
// replacing the base path). The result carries the relative URL's own query, if
// any, but never the base's: cache-busting items on the document's own URL must
// not reach the URLs it names. A document from the web (an http or https base)
// may only name http and https URLs: any other is refused with a warning and
// gives an empty URL. Documents read from the player's disk (a local base) may
// name anything; nothing they name is fetched.
QUrl resolveAgainstBaseUrl(const QUrl& baseUrl, const QString& urlText);
// False when resolveAgainstBaseUrl refuses urlText.
bool isUrlAllowedFrom(const QUrl& baseUrl, const QString& urlText);
// Whether a document from baseUrl may name the URL urlText resolved to.
bool isResolvedUrlAllowedFrom(const QUrl& baseUrl, const QUrl& resolved);
// The resolution alone, refusing nothing.
QUrl resolveRelativeTo(const QUrl& baseUrl, const QString& urlText);
// The warning resolveAgainstBaseUrl gives for a refused URL.
void warnAboutRefusedUrl(const QUrl& baseUrl, const QString& urlText);

} // namespace korvane::launcher
