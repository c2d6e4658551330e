/*
 * Declares the launcher's options on a QCommandLineParser base and answers which of them were
 * given. The is...Set queries read the parser's state, so parseCommandLineArguments must run
 * first. The two static helpers work on raw argument lists without parsing: one picks how often
 * the single-instance test runs, the other builds the arguments for the launcher relaunched after
 * a self-update.
 */
#include "commandlineinterpreter.h"

namespace korvane::launcher {

// Shared by the option definitions and the static helpers, which match these names, prefixed with
// "--", against raw arguments.
const QString TCommandLineInterpreter::SKIP_SELFUPDATE_LONG = QStringLiteral("skip-selfupdate");
const QString TCommandLineInterpreter::RESTART_AFTER_SELFUPDATE_LONG = QStringLiteral("restart-after-self-update");

TCommandLineInterpreter::TCommandLineInterpreter()
    : m_firstLaunchOption(QStringList{QStringLiteral("l"), QStringLiteral("first-launch")},
                          QStringLiteral("Automatically download default packages when starting up.")),
      m_skipSelfUpdateOption(QStringList{QStringLiteral("s"), SKIP_SELFUPDATE_LONG},
                             QStringLiteral("Do not perform self-update check on launch.")),
      m_restartAfterSelfUpdateOption(
          RESTART_AFTER_SELFUPDATE_LONG,
          QStringLiteral("Internal flag: this instance is the relaunched launcher after a self-update.")),
      m_showPackageListOption(QStringList{QStringLiteral("u"), QStringLiteral("show-ui")},
                              QStringLiteral("Show list of available packages after intial checks.")),
      m_patchOption(QStringList{QStringLiteral("p"), QStringLiteral("patch")},
                    QStringLiteral("Start update of <patchexecutable> without user interaction."),
                    QStringLiteral("patchexecutable")),
      m_emulateMaintenanceOption(
          QStringList{QStringLiteral("m"), QStringLiteral("emulate-maintenance")},
          QStringLiteral("Show maintenance mode on startup. Reverts to real state after refresh."))
{
    // An option must be added here before parsing, or parse and isSet do not know it.
    addOption(m_firstLaunchOption);
    addOption(m_skipSelfUpdateOption);
    // This option has only a long name, so only "--restart-after-self-update" sets it.
    addOption(m_restartAfterSelfUpdateOption);
    addOption(m_showPackageListOption);
    addOption(m_patchOption);
    addOption(m_emulateMaintenanceOption);
}

bool TCommandLineInterpreter::parseCommandLineArguments(const QStringList& arguments)
{
    return parse(arguments);
}

bool TCommandLineInterpreter::isFirstLaunchSet() const
{
    return isSet(m_firstLaunchOption);
}

bool TCommandLineInterpreter::isSkipSelfUpdateSet() const
{
    return isSet(m_skipSelfUpdateOption);
}

bool TCommandLineInterpreter::isRestartAfterSelfUpdateSet() const
{
    return isSet(m_restartAfterSelfUpdateOption);
}

bool TCommandLineInterpreter::isShowPackageListSet() const
{
    return isSet(m_showPackageListOption);
}

bool TCommandLineInterpreter::isPatchPackageSet() const
{
    // A patch option given with an empty value, such as --patch "", counts as not set.
    return isSet(m_patchOption) && !value(m_patchOption).isEmpty();
}

QString TCommandLineInterpreter::getPathToExecutableToPatch() const
{
    return value(m_patchOption);
}

bool TCommandLineInterpreter::isEmulateMaintenanceSet() const
{
    return isSet(m_emulateMaintenanceOption);
}

int TCommandLineInterpreter::singleInstanceAttempts(const QStringList& rawArguments)
{
    // Matched only as whole list entries, without parsing; the first entry, the executable path,
    // is searched as well.
    const bool waitsForPredecessor = rawArguments.contains(QStringLiteral("--") + RESTART_AFTER_SELFUPDATE_LONG) ||
        rawArguments.contains(QStringLiteral("--") + SKIP_SELFUPDATE_LONG) ||
        rawArguments.contains(QStringLiteral("-s"));
    // 25 attempts when a predecessor may still hold the single instance, 1 otherwise.
    return waitsForPredecessor ? 25 : 1;
}

QStringList TCommandLineInterpreter::argumentsForRelaunch(const QStringList& currentArguments)
{
    const QString skipLong = QStringLiteral("--") + SKIP_SELFUPDATE_LONG;
    const QString restartLong = QStringLiteral("--") + RESTART_AFTER_SELFUPDATE_LONG;
    // Skip and restart are dropped because they are appended again below, which avoids duplicates;
    // first-launch is dropped so the relaunch does not repeat it.
    const QStringList dropped{skipLong, QStringLiteral("-s"), restartLong, QStringLiteral("--first-launch"),
                              QStringLiteral("-l")};

    QStringList arguments;
    // Starts at 1 to leave out the executable path. Example: {"app", "-l", "-u", "-s"} gives
    // {"-u", "--skip-selfupdate", "--restart-after-self-update"}.
    for (qsizetype i = 1; i < currentArguments.size(); ++i) {
        if (!dropped.contains(currentArguments.at(i))) {
            arguments << currentArguments.at(i);
        }
    }
    arguments << skipLong << restartLong;
    return arguments;
}

} // namespace korvane::launcher
