#pragma once

// Small helpers shared by the application suites.

#include "localmachine.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace korvane::test {

// Points the user settings stores and the data folders at home (a throw-away
// folder), before the application object exists, and runs without a display.
inline void useThrowAwayHome(const QString& home)
{
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/data").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The file's bytes, empty when it cannot be read.
inline QByteArray readFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace korvane::test
