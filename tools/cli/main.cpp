// korvane-launcher-cli: the launcher's installation engine without a window,
// for machines without a display and for automation.
//
//   korvane-launcher-cli status|install|update|verify|uninstall
//       [--config URL] [--package NAME]... [--root DIR] [--settings FILE]
//
// Exit codes: 0 success, 1 a run failed (or the configuration could not be
// loaded), 2 usage error, 3 disk-access failure.
#include "clisession.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

using namespace korvane::cli;

namespace {

bool g_verbose = false;

void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (g_verbose || type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

bool parseCommand(const QString& text, ECommand& command)
{
    static const QList<QPair<QString, ECommand>> commands{{"status", ECommand::Status},
                                                          {"install", ECommand::Install},
                                                          {"update", ECommand::Update},
                                                          {"verify", ECommand::Verify},
                                                          {"uninstall", ECommand::Uninstall}};
    for (const auto& [name, value] : commands) {
        if (name == text) {
            command = value;
            return true;
        }
    }
    return false;
}

int usageError(const QCommandLineParser& parser, const QString& message)
{
    std::fprintf(stderr, "korvane-launcher-cli: %s\n\n%s", qPrintable(message), qPrintable(parser.helpText()));
    return EXIT_USAGE;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // The same data folder as the launcher's unless --root names another.
    QCoreApplication::setOrganizationName(QStringLiteral("Halvrin GmbH"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvane Online"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Installs, updates, verifies and removes Korvane Online packages without a window.\n"
        "Exit codes: 0 success, 1 a run failed, 2 usage error, 3 disk-access failure."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("status, install, update, verify or uninstall"));
    const QCommandLineOption configOption(QStringLiteral("config"),
                                          QStringLiteral("URL of the configuration document (default: the "
                                                         "deployment settings')."),
                                          QStringLiteral("url"));
    const QCommandLineOption packageOption(QStringLiteral("package"),
                                           QStringLiteral("A package to act on; repeatable (default: every package "
                                                          "installed automatically)."),
                                           QStringLiteral("name"));
    const QCommandLineOption rootOption(QStringLiteral("root"),
                                        QStringLiteral("The launcher's data folder (default: the launcher's own)."),
                                        QStringLiteral("dir"));
    const QCommandLineOption settingsOption(QStringLiteral("settings"),
                                            QStringLiteral("A launchersettings.ini to use instead of the one beside "
                                                           "the program or the built-in one."),
                                            QStringLiteral("file"));
    const QCommandLineOption intervalOption(QStringLiteral("progress-interval"),
                                            QStringLiteral("Milliseconds between progress lines when the output is "
                                                           "not a terminal (default 2000)."),
                                            QStringLiteral("ms"), QStringLiteral("2000"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"), QStringLiteral("Print the engine's log."));
    parser.addOptions({configOption, packageOption, rootOption, settingsOption, intervalOption, verboseOption});
    if (!parser.parse(application.arguments())) {
        return usageError(parser, parser.errorText());
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return EXIT_OK;
    }

    TCliOptions options;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1 || !parseCommand(positional.first(), options.command)) {
        return usageError(parser, positional.isEmpty() ? QStringLiteral("a command is needed")
                                                       : QStringLiteral("unknown command: ") + positional.join(' '));
    }
    if (parser.isSet(configOption)) {
        options.configurationUrl = QUrl(parser.value(configOption), QUrl::StrictMode);
        if (!options.configurationUrl.isValid() || options.configurationUrl.isRelative()) {
            return usageError(parser, QStringLiteral("--config needs an absolute URL"));
        }
    }
    options.packageNames = parser.values(packageOption);
    options.rootDirectory = parser.value(rootOption);
    if (parser.isSet(settingsOption)) {
        options.settingsFile = parser.value(settingsOption);
        // The settings are always read under this name from a folder.
        if (QFileInfo(options.settingsFile).fileName() != QLatin1String("launchersettings.ini")
            || !QFileInfo(options.settingsFile).isFile()) {
            return usageError(parser, QStringLiteral("--settings must name an existing file called "
                                                     "launchersettings.ini"));
        }
    }
    bool intervalValid = false;
    options.progressIntervalMs = parser.value(intervalOption).toInt(&intervalValid);
    if (!intervalValid || options.progressIntervalMs < 10) {
        return usageError(parser, QStringLiteral("--progress-interval needs a number of milliseconds (10 or more)"));
    }
    options.terminal = isatty(fileno(stderr)) != 0;
    g_verbose = parser.isSet(verboseOption);
    qInstallMessageHandler(messageHandler);

    TCliSession session(options);
    session.start();
    application.exec();
    return session.exitCode();
}
