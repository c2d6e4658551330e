#pragma once

#include "systemsurvey/systemsurvey.h"

#include <QByteArray>
#include <QString>

namespace systemsurvey {

// Reads the graphics adapters from the XML property list that
// "system_profiler SPDisplaysDataType -xml" prints. Plain code, so that it is
// tested on every platform.
class TMacDisplaysReader
{
public:
    // One adapter per property-list dictionary that names a model or a video
    // memory size, in listing order, each with its own values. Without any,
    // one adapter "not found" with 0 bytes. A malformed document is logged
    // (a premature end, such as empty output, is not) and what was complete
    // before the fault is kept.
    static TGPUInformationVector readAdapters(const QByteArray& xml);

    // "1536 MB", "2 GB", "512 KB": the amount times the unit its first letter
    // names (G, M, K, case-insensitive); without a unit, bytes. 0 when the
    // amount is not a number or the size does not fit 64 bits.
    static quint64 parseVideoMemorySize(const QString& text);
};

} // namespace systemsurvey
