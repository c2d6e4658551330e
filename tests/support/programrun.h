#pragma once

#include "testsupport.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace korvane::test {

// One run of a program of the build, as the end-to-end tests look at it.
struct TRun
{
    int exitCode = -1;
    QString output;
    QString errors;
};

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a program of the build (a path below the build folder) to its end, two
// minutes at most; a crash or a time-out leaves the exit code at -1.
inline TRun run(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(binaryPath(program), arguments);
    TRun result;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        result.errors = QString::fromUtf8(process.readAllStandardError());
        return result;
    }
    result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The packaging tool; its errors go to the test's log when it fails.
inline bool packager(const QStringList& arguments)
{
    const TRun result = run("tools/packager/korvane-packager", arguments);
    if (result.exitCode != 0) {
        qWarning().noquote() << result.errors;
    }
    return result.exitCode == 0;
}

} // namespace korvane::test
