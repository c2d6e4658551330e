#pragma once

// The pool logs every start and finish; the launcher writes those lines to its
// log file, in a benchmark they would only flood the terminal. Warnings and
// worse still go to standard error.

#include <QtGlobal>

#include <cstdio>

namespace korvane::bench {

inline void installQuietMessageHandler()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtInfoMsg && type != QtDebugMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
        }
    });
}

} // namespace korvane::bench
