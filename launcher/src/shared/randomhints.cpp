/*
 * Turns a JSON array of hints into THint values and picks one to show at a given time. Each THint
 * reads its fields, parses two optional display times and puts a link style in front of non-empty
 * rich text. parseHints keeps only hints with rich text. selectHintToBeDisplayed takes an
 * emergency hint first, then a hint with a time window that is currently open, then a time-based
 * pick among the rest.
 */
#include "shared/randomhints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMessageLogger>

namespace shared {

namespace {

const char* const LOG_FILE = "launcher/src/shared/randomhints";
const QString LINK_STYLE = QStringLiteral("<style>a { color: #c0c0c0; }</style>");

} // namespace

// Used as the default, so a missing or unparsable time puts no limit on that side.
const QDateTime INVALID_DATETIME;

QDateTime ParseDateTimeWithDefault(const QJsonValue& value, const QDateTime& defaultValue)
{
    const QDateTime parsed = QDateTime::fromString(value.toString(), DATE_FORMAT);
    return parsed.isValid() ? parsed : defaultValue;
}

THint::THint(const QJsonObject& object)
    : m_title(object.value(QLatin1String("title")).toString()),
      m_richText(object.value(QLatin1String("richText")).toString()),
      m_imageUrl(object.value(QLatin1String("imageUrl")).toString()),
      m_category(object.value(QLatin1String("category")).toString()),
      m_url(object.value(QLatin1String("url")).toString()),
      m_displayAfter(ParseDateTimeWithDefault(object.value(QLatin1String("displayAfter")), INVALID_DATETIME)),
      m_displayUntil(ParseDateTimeWithDefault(object.value(QLatin1String("displayUntil")), INVALID_DATETIME)),
      m_hasEmergencyFlag(object.contains(QLatin1String("emergency")))
{
    // A flag set to false still counts as present, so canHintBeShown turns such a hint down
    // whatever its times.
    if (m_hasEmergencyFlag) {
        m_emergency = object.value(QLatin1String("emergency")).toBool();
    }
    overrideLinkColor();
}

bool THint::hasTimeConstraints() const
{
    return m_displayAfter.isValid() || m_displayUntil.isValid();
}

bool THint::canBeDisplayedAtGivenTime(const QDateTime& time) const
{
    // Both bounds are inclusive: the hint shows at exactly displayAfter and at exactly
    // displayUntil.
    if (m_displayAfter.isValid() && m_displayAfter > time) {
        return false;
    }
    if (m_displayUntil.isValid()) {
        return time <= m_displayUntil;
    }
    return true;
}

void THint::overrideLinkColor()
{
    if (!m_richText.isEmpty()) {
        m_richText.prepend(LINK_STYLE);
    }
}

std::vector<THint> parseHints(const QByteArray& feed)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(feed, &error);
    if (error.error != QJsonParseError::NoError) {
        QMessageLogger(LOG_FILE, __LINE__, nullptr, "default").warning().noquote()
            << "Could not parse hints file at offset" << error.offset << ":" << error.errorString();
        return {};
    }

    std::vector<THint> hints;
    // A top level that is not an array gives no elements. A non-object element becomes an empty
    // hint with no rich text, which is dropped.
    const QJsonArray elements = document.array();
    for (const QJsonValue& element : elements) {
        THint hint(element.toObject());
        if (!hint.richText().isEmpty()) {
            hints.push_back(std::move(hint));
        }
    }
    return hints;
}

bool canHintBeShown(const THint& hint, const QDateTime& time)
{
    if (hint.hasEmergencyFlag()) {
        return hint.isEmergency();
    }
    return hint.canBeDisplayedAtGivenTime(time);
}

std::unique_ptr<THint> selectHintToBeDisplayed(const std::vector<THint>& hints, const QDateTime& now)
{
    for (const THint& hint : hints) {
        // The first emergency hint in feed order wins, even when its display times exclude now.
        if (hint.hasEmergencyFlag() && hint.isEmergency()) {
            return std::make_unique<THint>(hint);
        }
    }

    std::vector<const THint*> candidates;
    for (const THint& hint : hints) {
        if (!hint.hasEmergencyFlag() && canHintBeShown(hint, now)) {
            candidates.push_back(&hint);
        }
    }
    for (const THint* candidate : candidates) {
        // A time-limited hint whose window is open wins over unconstrained ones.
        if (candidate->hasTimeConstraints()) {
            return std::make_unique<THint>(*candidate);
        }
    }
    if (candidates.empty()) {
        return nullptr;
    }
    // Example: three candidates at 1000 ms past the epoch give index 1000 % 3 = 1.
    const auto milliseconds = static_cast<quint64>(now.toMSecsSinceEpoch());
    return std::make_unique<THint>(*candidates[milliseconds % candidates.size()]);
}

} // namespace shared
