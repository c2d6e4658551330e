/*
 * Checks every link before it reaches the desktop's browser: only http or https addresses with a
 * host pass. Rich-text labels are rewired so that their clicks go through the same check.
 */
#include "ui/weblinks.h"

#include "ui/uilog.h"

#include <QDebug>
#include <QDesktopServices>
#include <QLabel>

namespace korvane::launcher::weblinks {

bool isWebUrl(const QUrl& url)
{
    // An address without a host, such as mailto:x, is refused before its scheme is looked at.
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool openWebUrl(const QUrl& url)
{
    if (!isWebUrl(url)) {
        qCWarning(lcUi).noquote() << "Refusing to open a link that is no web address:" << url.toString();
        return false;
    }
    return QDesktopServices::openUrl(url);
}

QString linkedImageHtml(const QString& link, const QString& imagePath)
{
    return QStringLiteral("<a href=\"%1\"><img src=\"%2\"/></a>").arg(link.toHtmlEscaped(), imagePath.toHtmlEscaped());
}

void openLinksInBrowser(QLabel* label)
{
    label->setTextFormat(Qt::RichText);
    // Qt's own link opening is switched off so that every click goes through openWebUrl's scheme
    // check.
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    QObject::connect(label, &QLabel::linkActivated, label, [](const QString& link) { openWebUrl(QUrl(link)); });
}

} // namespace korvane::launcher::weblinks
