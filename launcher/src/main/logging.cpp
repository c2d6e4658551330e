/*
 * Sends Qt's log messages to a file in the application's data folder. setupLogger opens the file
 * and installs messageHandler, which formats each message with formatLogLine and appends it. The
 * opened file is shared through the global logFile, and logFileMotex serialises the writes coming
 * from several threads. A failure to set up is only warned about, and the previous handler stays
 * in place.
 */
#include "logging.h"
#include "main/mainlog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>

#include <stdexcept>

namespace korvane::launcher {

std::shared_ptr<QFile> logFile;
QMutex logFileMotex;

namespace {

void openLog(const QString& logDirectory, const QString& executableName)
{
    QDir directory(logDirectory);
    // A single level only: the organisation folder above it must exist already.
    if (!directory.exists() && !QDir().mkdir(logDirectory)) {
        throw std::runtime_error("Failed to create subdirectory.");
    }
    const QString path = QDir::cleanPath(logDirectory + QLatin1Char('/') + executableName + QStringLiteral(".log"));
    auto file = std::make_shared<QFile>(path);
    // Truncate starts each run with an empty log; Text turns newlines into the platform's line
    // endings.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        throw std::runtime_error("Failed to open log file " + path.toStdString() + ": " +
                                 file->errorString().toStdString());
    }
    // The file is published before the handler is installed, so the first message routed to the
    // handler finds it open.
    logFile = file;
    qInstallMessageHandler(messageHandler);
}

} // namespace

void setupLogger(const QString& logDirectory, const QString& executableName)
{
    try {
        openLog(logDirectory, executableName);
    } catch (const std::exception& exception) {
        qCWarning(lcMain) << "couldn't setup logging. exception: " << exception.what();
    } catch (...) {
        qCWarning(lcMain) << "couldn't setup logging";
    }
}

void setupLogger()
{
    // The log is named after the executable file, so "launcher.exe" gives "launcher.exe.log".
    setupLogger(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

QString formatLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QString text;
    switch (type) {
    case QtDebugMsg:
        text = QStringLiteral("Debug: %1").arg(message);
        break;
    case QtWarningMsg:
        text = QStringLiteral("Warning: %1").arg(message);
        break;
    case QtCriticalMsg:
        text = QStringLiteral("Critical: %1").arg(message);
        break;
    case QtFatalMsg:
        text = QStringLiteral("Fatal: %1").arg(message);
        break;
    case QtInfoMsg:
        text = QStringLiteral("Info: %1").arg(message);
        break;
    }
    const QString location =
        QStringLiteral("(%1:%2)").arg(context.file ? QString::fromUtf8(context.file) : QString()).arg(context.line);
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Every line names the thread that wrote it: the workers interleave with
    // the main thread, and a reader follows one of them by this id. It goes
    // before the level, so the message still ends the line for whoever reads it.
    const QString thread = QStringLiteral("0x%1").arg(quintptr(QThread::currentThreadId()), 0, 16);
    // A line reads: the time, then the location such as "(logging.cpp:42)", then a thread id such
    // as "0x1f4", then "Info: text".
    return QStringLiteral("%1 %2 %3 %4").arg(time, location, thread, text);
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // A local copy of the shared pointer keeps the file alive while this message is written.
    const std::shared_ptr<QFile> file = logFile;
    // With no file, or one that is closed, the message is dropped.
    if (!file || !file->isOpen()) {
        return;
    }
    const QString line = formatLogLine(type, context, message);
    {
        QMutexLocker locker(&logFileMotex);
        // The stream is built per message under the lock, and endl flushes it, so each line is
        // written to the file before the lock is released.
        QTextStream stream(file.get());
        stream << line << Qt::endl;
    }
    if (type == QtFatalMsg) {
        // A fatal message ends the process only after its line has been written.
        abort();
    }
}

} // namespace korvane::launcher
