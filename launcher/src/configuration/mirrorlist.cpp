/*
 * Turns a JSON member into a list of mirror base URLs. It keeps each entry that parses strictly as
 * an absolute URL with a host and that the launcher's fetchable-URL check accepts, and it logs and
 * skips every other entry.
 */
#include "configuration/mirrorlist.h"

#include "configuration/configurationlog.h"
#include "shared/launcherutils.h"

#include <QDebug>
#include <QJsonArray>

namespace korvane::launcher {

std::optional<std::vector<QUrl>> readMirrorList(const QJsonValue& member)
{
    if (!member.isArray()) {
        return std::nullopt;
    }
    std::vector<QUrl> mirrors;
    for (const QJsonValue entry : member.toArray()) {
        // A non-string entry reads as empty text, which gives a relative URL, so it is dropped
        // with the warning.
        const QString text = entry.toString();
        const QUrl url(text, QUrl::StrictMode);
        // A relative entry would resolve against whatever served the document,
        // which is no copy of anything.
        if (!url.isValid() || url.isRelative() || url.host().isEmpty() ||
            !shared::TLauncherUtils::isFetchableUrl(url)) {
            qCWarning(lcConfiguration).noquote()
                << "Ignoring the mirror" << text << "- a mirror is an absolute http or https URL";
            continue;
        }
        mirrors.push_back(url);
    }
    return mirrors;
}

} // namespace korvane::launcher
