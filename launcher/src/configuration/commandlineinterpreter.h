#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace korvane::launcher {

// The launcher's command-line options. Unknown options do not stop the launcher:
// whatever was recognised still counts.
class TCommandLineInterpreter : public QCommandLineParser
{
public:
    static const QString SKIP_SELFUPDATE_LONG;
    static const QString RESTART_AFTER_SELFUPDATE_LONG;

    TCommandLineInterpreter();

    bool parseCommandLineArguments(const QStringList& arguments);

    bool isFirstLaunchSet() const;
    bool isSkipSelfUpdateSet() const;
    bool isRestartAfterSelfUpdateSet() const;
    bool isShowPackageListSet() const;
    bool isPatchPackageSet() const;
    QString getPathToExecutableToPatch() const;
    bool isEmulateMaintenanceSet() const;

    // How often the single-instance test is tried: a relaunched launcher (and one
    // told to skip the self-update) waits for its predecessor to go away.
    static int singleInstanceAttempts(const QStringList& rawArguments);

    // The arguments a relaunched launcher receives after a self-update: the current
    // ones without the executable path and without the options the relaunch sets
    // or must not repeat, followed by the skip and restart options.
    static QStringList argumentsForRelaunch(const QStringList& currentArguments);

private:
    QCommandLineOption m_firstLaunchOption;
    QCommandLineOption m_skipSelfUpdateOption;
    QCommandLineOption m_restartAfterSelfUpdateOption;
    QCommandLineOption m_showPackageListOption;
    QCommandLineOption m_patchOption;
    QCommandLineOption m_emulateMaintenanceOption;
};

} // namespace korvane::launcher
