#pragma once

#include <QFile>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace korvane::launcher {

// The open log; null until the logger is set up, and the handler drops every
// message while it is null.
extern std::shared_ptr<QFile> logFile;
// Serialises the write and flush of one line, whatever thread logs.
extern QMutex logFileMotex;

// Opens "<executable name>.log" in the writable application-data folder
// (truncating the previous run's log) and installs messageHandler. Never throws:
// on failure the launcher runs without a log file and says so on stderr.
void setupLogger();

// The same with the folder and the executable name given, for tests.
void setupLogger(const QString& logDirectory, const QString& executableName);

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// The line written for one message, without the line end.
QString formatLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message);

} // namespace korvane::launcher
