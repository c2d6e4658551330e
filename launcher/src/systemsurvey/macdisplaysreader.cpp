/*
 * Reads graphics adapters from system_profiler's XML property list with a streaming reader. A
 * stack of TDictionary records mirrors the nested dict elements; each key is remembered on the
 * innermost one and the next element consumes it as its value. Only string values under the model
 * and video-memory keys are kept. When a dict closes it becomes an adapter if it held either, and
 * parseVideoMemorySize turns the memory text into bytes.
 */
#include "macdisplaysreader.h"
#include "systemsurvey/systemsurveylog.h"

#include <QDebug>
#include <QXmlStreamReader>

#include <limits>
#include <vector>

namespace systemsurvey {

namespace {

const QString KEY_MODEL = QStringLiteral("sppci_model");
const QString KEY_VIDEO_MEMORY = QStringLiteral("spdisplays_vram");

// What one <dict> of the property list has said so far.
struct TDictionary
{
    QString pendingKey; // the key whose value comes next
    // Separate flags, so a dict counts as an adapter even when its model text is empty or its size
    // parses to 0.
    bool hasModel = false;
    bool hasVideoMemory = false;
    TGPUInformation adapter;
};

} // namespace

quint64 TMacDisplaysReader::parseVideoMemorySize(const QString& text)
{
    // "1536 MB" splits into "1536" and "MB", shift 20, so 1536 × 2^20 = 1610612736 bytes.
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return 0;
    }
    bool ok = false;
    const quint64 amount = words.first().toULongLong(&ok, 10);
    if (!ok) {
        return 0;
    }
    int shift = 0;
    if (words.size() > 1) {
        // SkipEmptyParts guarantees the second word has a first character; an unknown unit letter
        // leaves shift 0, bytes.
        switch (words.at(1).at(0).toUpper().unicode()) {
        case 'G':
            shift = 30;
            break;
        case 'M':
            shift = 20;
            break;
        case 'K':
            shift = 10;
            break;
        default:
            break;
        }
    }
    // A value that would lose bits in the shift yields 0 rather than a wrapped size.
    if (amount > (std::numeric_limits<quint64>::max() >> shift)) {
        return 0;
    }
    return amount << shift;
}

TGPUInformationVector TMacDisplaysReader::readAdapters(const QByteArray& xml)
{
    TGPUInformationVector adapters;
    std::vector<TDictionary> open;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // A closing dict with no open record is ignored; adapters are appended as their dicts
        // close, so an inner dict comes before the dict that contains it.
        if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("dict") && !open.empty()) {
            TDictionary finished = std::move(open.back());
            open.pop_back();
            if (finished.hasModel || finished.hasVideoMemory) {
                // A dict that gave only a memory size still becomes an adapter, named
                // DEVICE_NOT_FOUND.
                if (!finished.hasModel) {
                    finished.adapter.deviceString = TGPUInformation::DEVICE_NOT_FOUND;
                }
                adapters.push_back(finished.adapter);
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        if (reader.name() == QLatin1String("key")) {
            // readElementText consumes up to the closing key tag, so that end element never
            // reaches the loop.
            const QString key = reader.readElementText();
            if (!open.empty()) {
                open.back().pendingKey = key;
            }
            continue;
        }
        // Any other element is the value of the key before it.
        QString key;
        // Any value clears the pending key, so a key applies to one value only; an array or a dict
        // as the value uses it up too.
        if (!open.empty()) {
            key = open.back().pendingKey;
            open.back().pendingKey.clear();
        }
        if (reader.name() == QLatin1String("dict")) {
            // The new record starts with no pending key, and the parent's key was already cleared
            // above.
            open.emplace_back();
        } else if (reader.name() == QLatin1String("string") && !open.empty() &&
                   (key == KEY_MODEL || key == KEY_VIDEO_MEMORY)) {
            const QString text = reader.readElementText();
            TDictionary& dictionary = open.back();
            if (key == KEY_MODEL) {
                dictionary.adapter.deviceString = text;
                dictionary.hasModel = true;
            } else {
                dictionary.adapter.videoMemorySize = parseVideoMemorySize(text);
                dictionary.hasVideoMemory = true;
            }
        }
    }
    if (reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
        qCWarning(lcSystemSurvey).noquote() << "Problem while reading GPU information:" << reader.errorString();
    }
    // The result always holds at least one adapter.
    if (adapters.empty()) {
        TGPUInformation unknown;
        unknown.deviceString = TGPUInformation::DEVICE_NOT_FOUND;
        adapters.push_back(unknown);
    }
    return adapters;
}

} // namespace systemsurvey
