#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <functional>

namespace korvane::launcher {

// Walks a JSON document whose root is an object member by member, without
// building the whole document in memory: a member's value is parsed on its own
// when asked for, and an array can be walked element by element, each element
// parsed alone. A large manifest thus never exists twice (as text and as a
// document tree); only the element at hand does.
//
// The text is checked as it is walked; whatever is parsed goes through Qt's
// JSON parser, so the stream accepts what QJsonDocument::fromJson accepts.
//
//     TJsonObjectStream stream(text);
//     QString key;
//     if (stream.enterRootObject()) {
//         while (stream.nextMember(key)) {
//             if (key == "items") stream.forEachElement(visit); else other.insert(key, stream.readValue());
//         }
//     }
//     stream.finish();
//     if (stream.failed()) ...
class TJsonObjectStream
{
public:
    // The text must outlive the stream; it is not copied.
    explicit TJsonObjectStream(const QByteArray& text);

    // Steps into the root object. False when the root is something else (the
    // stream then checks the whole text at once) or the text is not JSON.
    bool enterRootObject();
    // The next member's key, positioned at its value, which must then be taken
    // with readValue, forEachElement or skipValue. False at the end of the object.
    bool nextMember(QString& key);
    QJsonValue readValue();
    // Calls visit with every element of an array value, in order, until visit
    // returns false (the walk then stops and this returns false). A value that
    // is not an array has no elements. An element whose text is longer than
    // maxElementBytes stops the walk as failed, with elementTooLarge() true.
    bool forEachElement(qsizetype maxElementBytes, const std::function<bool(const QJsonValue&)>& visit);
    void skipValue();
    // After the last member: nothing but white space may follow.
    void finish();

    bool failed() const { return m_failed; }
    bool elementTooLarge() const { return m_elementTooLarge; }

private:
    void skipWhiteSpace();
    bool consume(char expected);
    // Moves past one value, whose text then starts at start; false on failure.
    bool scanValue(const char*& start);
    bool scanString();
    QJsonValue parse(const char* start, const char* end);
    void fail();

    const char* m_position;
    const char* m_end;
    const char* m_text;
    qsizetype m_size;
    bool m_firstMember = true;
    bool m_failed = false;
    bool m_elementTooLarge = false;
};

} // namespace korvane::launcher
