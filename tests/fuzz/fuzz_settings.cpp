// The settings file reader. QSettings reads only files, so each input is
// written to one file in a private temporary folder first. That folder lives
// in memory where the system offers it (/dev/shm): rewriting a file on a disk
// file system for every input made this target eight times slower.
// QSettings keeps the files it has read and reads one again only when its
// size or modification time changed; two inputs of one size written within a
// millisecond show neither, so each input's file gets a modification time of
// its own. (A file name per input would do too, but the kept copies would
// then pile up, and libFuzzer would search for leaks after every input.)
#include "fuzzsupport.h"

#include "configuration/launchersettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

QString settingsPath;
qint64 inputNumber = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    korvane::fuzz::initialize();
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    const QString base = memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();
    static QTemporaryDir directory(base + QStringLiteral("/korvane_fuzz_settings-XXXXXX"));
    if (!directory.isValid()) {
        qFatal("no temporary folder for the settings file");
    }
    settingsPath = directory.filePath(QStringLiteral("launchersettings.ini"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        QFile file(settingsPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != qint64(size) ||
            !file.flush() ||
            !file.setFileTime(QDateTime::fromMSecsSinceEpoch(++inputNumber, QTimeZone::utc()),
                              QFileDevice::FileModificationTime)) {
            __builtin_trap();
        }
    }
    const korvane::launcher::TLauncherSettings settings(settingsPath);
    (void)settings.configurationUrl();
    return 0;
}
