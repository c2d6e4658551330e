/*
 * Implements a forward-only cursor over raw JSON bytes. m_position moves through the text; each
 * member or array element is delimited by a light scan and then handed alone to Qt's parser. Calls
 * must follow the document's shape: enterRootObject, then nextMember followed by exactly one of
 * readValue, forEachElement or skipValue, then finish. Every error goes through fail(), which also
 * jumps to the end, so every later call stops at once.
 */
#include "configuration/jsonobjectstream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace korvane::launcher {

namespace {

// As deep as Qt's own parser goes.
constexpr int MAX_NESTING = 1024;

// Exactly the four bytes JSON allows as white space.
bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

TJsonObjectStream::TJsonObjectStream(const QByteArray& text)
    : m_position(text.constData()),
      m_end(text.constData() + text.size()),
      m_text(text.constData()),
      m_size(text.size())
{
    // Qt's parser accepts a leading byte-order mark.
    if (m_end - m_position >= 3 && static_cast<unsigned char>(m_position[0]) == 0xEF &&
        static_cast<unsigned char>(m_position[1]) == 0xBB && static_cast<unsigned char>(m_position[2]) == 0xBF) {
        // Only the streamed walk skips the mark; the fallback in enterRootObject reparses from
        // m_text, which still includes it.
        m_position += 3;
    }
}

bool TJsonObjectStream::enterRootObject()
{
    skipWhiteSpace();
    if (m_position < m_end && *m_position == '{') {
        ++m_position;
        m_firstMember = true;
        return true;
    }
    // Another root is rare and of no use to the reader: check it in one go.
    QJsonParseError error;
    // Parses the whole text, so a scalar or array root is still checked fully; either way the
    // stream then sits at the end.
    QJsonDocument::fromJson(QByteArray::fromRawData(m_text, m_size), &error);
    if (error.error != QJsonParseError::NoError) {
        fail();
    }
    m_position = m_end;
    return false;
}

bool TJsonObjectStream::nextMember(QString& key)
{
    if (m_failed) {
        return false;
    }
    skipWhiteSpace();
    if (m_position < m_end && *m_position == '}') {
        ++m_position;
        return false;
    }
    // Every member but the first follows a comma.
    if (!m_firstMember && !consume(',')) {
        return false;
    }
    m_firstMember = false;
    skipWhiteSpace();
    const char* keyStart = m_position;
    // scanString leaves m_position just past the closing quote, so keyStart to m_position spans
    // the quoted key.
    if (m_position >= m_end || *m_position != '"' || !scanString()) {
        fail();
        return false;
    }
    const QByteArray keyText = QByteArray::fromRawData(keyStart, m_position - keyStart);
    // A key with escapes goes through Qt's parser to decode them; otherwise the bytes between the
    // quotes are decoded as UTF-8 directly. Example: "name" spans 6 bytes, which leaves 4 once
    // both quotes are dropped.
    if (keyText.contains('\\')) {
        key = parse(keyStart, m_position).toString();
    } else {
        key = QString::fromUtf8(keyText.constData() + 1, keyText.size() - 2);
    }
    skipWhiteSpace();
    if (!consume(':')) {
        return false;
    }
    skipWhiteSpace();
    return !m_failed;
}

QJsonValue TJsonObjectStream::readValue()
{
    const char* start = nullptr;
    if (!scanValue(start)) {
        return QJsonValue();
    }
    return parse(start, m_position);
}

void TJsonObjectStream::skipValue()
{
    // The value is still parsed, so a malformed value that is skipped fails the stream just as a
    // read one would.
    readValue();
}

bool TJsonObjectStream::forEachElement(qsizetype maxElementBytes, const std::function<bool(const QJsonValue&)>& visit)
{
    if (m_failed) {
        return false;
    }
    // nextMember has already skipped white space, so m_position sits on the value. A value that is
    // not an array is read and dropped, and visit is never called.
    if (m_position >= m_end || *m_position != '[') {
        readValue();
        return !m_failed;
    }
    ++m_position;
    skipWhiteSpace();
    if (m_position < m_end && *m_position == ']') {
        ++m_position;
        return true;
    }
    for (;;) {
        skipWhiteSpace();
        const char* start = nullptr;
        if (!scanValue(start)) {
            return false;
        }
        // Measured in raw bytes of the element's text: a 10-byte object against a limit of 8
        // fails.
        if (m_position - start > maxElementBytes) {
            m_elementTooLarge = true;
            fail();
            return false;
        }
        const QJsonValue element = parse(start, m_position);
        if (m_failed) {
            return false;
        }
        if (!visit(element)) {
            return false;
        }
        skipWhiteSpace();
        if (m_position < m_end && *m_position == ']') {
            ++m_position;
            return true;
        }
        if (!consume(',')) {
            return false;
        }
    }
}

void TJsonObjectStream::finish()
{
    skipWhiteSpace();
    if (m_position != m_end) {
        fail();
    }
}

void TJsonObjectStream::skipWhiteSpace()
{
    while (m_position < m_end && isWhiteSpace(*m_position)) {
        ++m_position;
    }
}

bool TJsonObjectStream::consume(char expected)
{
    if (m_position < m_end && *m_position == expected) {
        ++m_position;
        return true;
    }
    fail();
    return false;
}

bool TJsonObjectStream::scanString()
{
    ++m_position; // the opening quote
    while (m_position < m_end) {
        const char c = *m_position++;
        if (c == '"') {
            return true;
        }
        if (c == '\\') {
            // A backslash as the very last byte leaves nothing to escape, so the string is
            // unterminated.
            if (m_position >= m_end) {
                break;
            }
            ++m_position;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            break;
        }
    }
    return false;
}

// Finds the end of the value at the position; its content is checked when it is
// parsed. Brackets are only counted here; a mismatched pair fails the parse.
bool TJsonObjectStream::scanValue(const char*& start)
{
    if (m_failed) {
        return false;
    }
    skipWhiteSpace();
    start = m_position;
    if (m_position >= m_end) {
        fail();
        return false;
    }
    const char first = *m_position;
    if (first == '"') {
        if (!scanString()) {
            fail();
            return false;
        }
        return true;
    }
    if (first == '{' || first == '[') {
        // depth counts both bracket kinds together, and strings are skipped whole so that brackets
        // inside them do not count. Example: [{"a":"]"}] goes to depth 2, back to 1 at '}', and
        // reaches 0 at the last ']'.
        int depth = 0;
        while (m_position < m_end) {
            const char c = *m_position;
            if (c == '"') {
                if (!scanString()) {
                    break;
                }
                continue;
            }
            ++m_position;
            if (c == '{' || c == '[') {
                // More than MAX_NESTING open brackets fails the scan.
                if (++depth > MAX_NESTING) {
                    break;
                }
            } else if (c == '}' || c == ']') {
                if (--depth == 0) {
                    return true;
                }
            }
        }
        fail();
        return false;
    }
    // A number, true, false or null runs up to the next delimiter; its content is checked only by
    // parse.
    while (m_position < m_end && !isWhiteSpace(*m_position) && *m_position != ',' && *m_position != ']' &&
           *m_position != '}') {
        ++m_position;
    }
    if (m_position == start) {
        fail();
        return false;
    }
    return true;
}

QJsonValue TJsonObjectStream::parse(const char* start, const char* end)
{
    QJsonParseError error;
    if (*start == '{' || *start == '[') {
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(start, end - start), &error);
        if (error.error != QJsonParseError::NoError) {
            fail();
            return QJsonValue();
        }
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    }
    // A single scalar is parsed as the element of an array.
    QByteArray wrapped;
    // The +2 is for the added brackets. Wrapping lets QJsonDocument, which needs an object or
    // array at the root, parse a lone scalar; a size other than 1 means the text held more than
    // one value.
    wrapped.reserve(end - start + 2);
    wrapped.append('[').append(start, end - start).append(']');
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1) {
        fail();
        return QJsonValue();
    }
    return document.array().at(0);
}

void TJsonObjectStream::fail()
{
    m_failed = true;
    // With the position at the end, every later bounds check fails, so no call reads any further.
    m_position = m_end;
}

} // namespace korvane::launcher
