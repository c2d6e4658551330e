#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>

#include <memory>
#include <vector>

namespace shared {

// Dates in the hints feed are ISO 8601 texts.
inline constexpr Qt::DateFormat DATE_FORMAT = Qt::ISODate;
// The default for a date that is absent or unreadable.
extern const QDateTime INVALID_DATETIME;

// Reads value as an ISO 8601 text; anything unreadable (numbers included) gives
// defaultValue.
QDateTime ParseDateTimeWithDefault(const QJsonValue& value, const QDateTime& defaultValue);

// One news or tip item of the hints feed.
class THint
{
public:
    THint() = default;
    explicit THint(const QJsonObject& object);

    const QString& title() const { return m_title; }
    const QString& richText() const { return m_richText; }
    const QString& imageUrl() const { return m_imageUrl; }
    const QString& category() const { return m_category; }
    const QString& url() const { return m_url; }
    const QDateTime& displayAfter() const { return m_displayAfter; }
    const QDateTime& displayUntil() const { return m_displayUntil; }
    bool hasEmergencyFlag() const { return m_hasEmergencyFlag; }
    bool isEmergency() const { return m_emergency; }

    bool hasTimeConstraints() const;
    // Both limits are inclusive; an absent limit does not restrict.
    bool canBeDisplayedAtGivenTime(const QDateTime& time) const;
    // Links are drawn on a dark background, so the browser's default blue is
    // replaced by a light grey.
    void overrideLinkColor();

private:
    QString m_title;
    QString m_richText;
    QString m_imageUrl;
    QString m_category;
    QString m_url;
    QDateTime m_displayAfter;
    QDateTime m_displayUntil;
    bool m_hasEmergencyFlag = false;
    bool m_emergency = false;
};

// The hints of a feed in feed order; hints without rich text are dropped and an
// unparsable feed gives none.
std::vector<THint> parseHints(const QByteArray& feed);

// Whether the hint may be shown at time: an emergency hint always, a hint whose
// "emergency" key is false never, any other within its dates.
bool canHintBeShown(const THint& hint, const QDateTime& time);

// Emergency hints first, then the first dated displayable hint, else one of the
// undated displayable hints chosen by the current millisecond. Null when nothing
// may be shown at now.
std::unique_ptr<THint> selectHintToBeDisplayed(const std::vector<THint>& hints, const QDateTime& now);

} // namespace shared

Q_DECLARE_METATYPE(shared::THint)
Q_DECLARE_METATYPE(std::vector<shared::THint>)
