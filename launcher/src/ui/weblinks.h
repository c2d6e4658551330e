#pragma once

#include <QString>
#include <QUrl>

class QLabel;

namespace korvane::launcher::weblinks {

// Only valid http and https addresses leave the launcher: links come from the
// server (hints, logo targets), and other schemes (file:, custom handlers) would
// let it open local files or programs.
bool isWebUrl(const QUrl& url);

// Opens url in the default browser when it is a web address; anything else is
// refused with a warning. Returns whether it was handed to the desktop.
bool openWebUrl(const QUrl& url);

// An anchor to link around an image, both escaped for HTML.
QString linkedImageHtml(const QString& link, const QString& imagePath);

// Rich-text labels do not open links themselves; their links go through
// openWebUrl.
void openLinksInBrowser(QLabel* label);

} // namespace korvane::launcher::weblinks
