// korvane-launcher-cli: the launcher's installation engine without a window,
// for machines without a display and for automation.
//
//   korvane-launcher-cli status|install|update|verify|uninstall|preload
//       [--config URL] [--package NAME]... [--root DIR] [--settings FILE]
//       [--limit-rate RATE] [--proxy URL] [--channel NAME]
//   korvane-launcher-cli install [--library DIR] ...
//   korvane-launcher-cli move --package NAME --to DIR [--config URL] [--root DIR] [--settings FILE]
//   korvane-launcher-cli self-update --launcher EXECUTABLE [--config URL] [--root DIR]
//
// self-update is for maintenance and tests: it brings the launcher installed
// beside EXECUTABLE up to the launcher package of the configuration, through the
// launcher's own self-update (staged copy, then renames), without relaunching it.
//
// Exit codes: 0 success, 1 a run failed (or the configuration could not be
// loaded), 2 usage error, 3 disk-access failure, 4 paused by Ctrl+C (a second
// Ctrl+C quits at once with 130).
#include "clisession.h"

#include "configuration/launcherconfigurationhandler.h"
#include "configuration/launcherusersettings.h"
#include "shared/launcherutils.h"
#include "shared/networkproxychoice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

using namespace korvane::cli;

namespace {

// Set once from --verbose, just before the message handler is installed; while it is false, debug
// and info messages are dropped.
bool g_verbose = false;

// Installed in place of Qt's default output: warnings, critical and fatal messages always reach
// stderr, and debug and info messages reach it only with --verbose. Each message is printed as one
// bare line, without category or source context.
void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (g_verbose || type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

// Exact, case-sensitive match against the command words, so "Install" fails. On no match the
// output argument is left as it was, and main turns the false into a usage error.
bool parseCommand(const QString& text, ECommand& command)
{
    static const QList<QPair<QString, ECommand>> commands{
        {"status", ECommand::Status}, {"install", ECommand::Install},     {"update", ECommand::Update},
        {"verify", ECommand::Verify}, {"uninstall", ECommand::Uninstall}, {"self-update", ECommand::SelfUpdate},
        {"move", ECommand::Move},     {"preload", ECommand::Preload}};
    for (const auto& [name, value] : commands) {
        if (name == text) {
            command = value;
            return true;
        }
    }
    return false;
}

// "5M", "512K", "1.5G", "200000" (bytes per second; K, M and G are 1024,
// 1024^2 and 1024^3, as curl reads them), "0" for no limit.
bool parseRate(const QString& text, qint64& bytesPerSecond)
{
    // Accepts a number with an optional fraction, an optional unit letter in either case, an
    // optional trailing b or B, and surrounding spaces. "5MB" and " 512k " match; "-1", "5T" and
    // "1e6" do not.
    static const QRegularExpression pattern(QStringLiteral("^\\s*([0-9]+(?:\\.[0-9]+)?)\\s*([kKmMgG]?)[bB]?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return false;
    }
    const QString unit = match.captured(2).toUpper();
    // Worked example: "1.5G" gives 1.5 × 1073741824 = 1610612736 bytes per second; "200000" has an
    // empty unit and keeps factor 1.
    const double factor = unit == "K" ? 1024.0 : unit == "M" ? 1048576.0 : unit == "G" ? 1073741824.0 : 1.0;
    const double value = match.captured(1).toDouble() * factor;
    // Up to 1 TiB/s: beyond any link, and far from overflowing.
    if (value > 1099511627776.0) {
        return false;
    }
    // Truncates toward zero, so "0.5K" gives 512 and "1.9" gives 1. The output argument is written
    // only on success, so a caller's default survives a rejected value.
    bytesPerSecond = static_cast<qint64>(value);
    return true;
}

// The command line that resumes this one: the same options, with update as the
// command (any interrupted run continues through the normal update).
QString resumeCommandLine(const QStringList& arguments, const QString& command, const QStringList& valueOptions)
{
    // Index 0 is the program path and is kept as typed. The word after each listed value option is
    // skipped, so in "install --package install" the package value stays and only the later
    // command word is replaced. Only the first command word found is replaced.
    QStringList words = arguments;
    for (int i = 1; i < words.size(); ++i) {
        if (valueOptions.contains(words[i])) {
            ++i; // its value
        } else if (words[i] == command) {
            // A pre-load resumes as a pre-load: it must not install the release.
            words[i] = command == QLatin1String("preload") ? command : QStringLiteral("update");
            break;
        }
    }
    // Words made only of these characters stay bare. Any other word is single-quoted for a POSIX
    // shell, and each quote inside it becomes '\'' (close, escaped quote, reopen). For example, my
    // dir becomes 'my dir' and it's becomes 'it'\''s'.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=@%+,-]+$"));
    for (QString& word : words) {
        if (!plain.match(word).hasMatch()) {
            word = QLatin1Char('\'') + word.replace(QLatin1String("'"), QLatin1String("'\\''")) + QLatin1Char('\'');
        }
    }
    return words.join(QLatin1Char(' '));
}

// Ctrl+C: the first one is passed to the event loop through a socket pair (the
// handler does nothing that is not async-signal-safe); the second ends the
// process at once.
int g_interruptSockets[2] = {-1, -1};
// sig_atomic_t is the only object type the handler may write while the interrupted code may also
// be reading it.
volatile std::sig_atomic_t g_interrupts = 0;

// The first SIGINT only records itself and writes one byte to the first socket; the event loop
// reads it from the second. A later SIGINT calls _exit(130), skipping destructors and exit
// handlers. errno is saved because write may change it underneath the interrupted code. If the
// write fails, no pause happens, but a second Ctrl+C still ends the process.
void onInterrupt(int)
{
    if (g_interrupts != 0) {
        _exit(130);
    }
    g_interrupts = 1;
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_interruptSockets[0], &byte, 1);
    errno = savedErrno;
}

// The socket pair is made first: if that fails, sigaction is never called, so the handler can
// never run with the -1 descriptors. SOCK_CLOEXEC keeps both ends out of any child process.
// SA_RESTART makes system calls interrupted by the signal resume instead of failing with EINTR.
bool installInterruptHandler()
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_interruptSockets) != 0) {
        return false;
    }
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGINT, &action, nullptr) == 0;
}

// Prints the message and the full help to stderr. It returns EXIT_USAGE so each check in main can
// return its result directly.
int usageError(const QCommandLineParser& parser, const QString& message)
{
    std::fprintf(stderr, "korvane-launcher-cli: %s\n\n%s", qPrintable(message), qPrintable(parser.helpText()));
    return EXIT_USAGE;
}

} // namespace

int main(int argc, char* argv[])
{
    // Created first, because the parser reads its arguments from application.arguments().
    QCoreApplication application(argc, argv);
    // The same data folder as the launcher's unless --root names another.
    QCoreApplication::setOrganizationName(QStringLiteral("Halvrin GmbH"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvane Online"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Installs, updates, verifies and removes Korvane Online packages without a window.\n"
                       "Exit codes: 0 success, 1 a run failed, 2 usage error, 3 disk-access failure."));
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral(
            "status, install, update, verify, uninstall or move; preload fetches the upcoming release of "
            "installed packages ahead of its time, without touching them; for maintenance, self-update with --launcher "
            "brings the launcher installed there up to date as it does itself at start (its version is "
            "the one its installed manifest records; it is not restarted), or finishes an interrupted "
            "update of it and removes the backups"));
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
    // Its default of "2000" means parser.value always has text here, so only a bad value can fail
    // the later check.
    const QCommandLineOption intervalOption(QStringLiteral("progress-interval"),
                                            QStringLiteral("Milliseconds between progress lines when the output is "
                                                           "not a terminal (default 2000)."),
                                            QStringLiteral("ms"), QStringLiteral("2000"));
    const QCommandLineOption rateOption(QStringLiteral("limit-rate"),
                                        QStringLiteral("Bytes per second for all downloads together, with K, M or "
                                                       "G for 1024, 1024^2 or 1024^3 (e.g. 5M); 0 for no limit "
                                                       "(default: the launcher's saved setting)."),
                                        QStringLiteral("rate"));
    const QCommandLineOption launcherOption(QStringLiteral("launcher"),
                                            QStringLiteral("self-update: the executable of the launcher whose "
                                                           "folder is updated (its settings beside it are used)."),
                                            QStringLiteral("executable"));
    const QCommandLineOption libraryOption(QStringLiteral("library"),
                                           QStringLiteral("install: the library folder that packages not yet "
                                                          "installed go into (default: the saved choice, else the "
                                                          "packages folder of the data folder)."),
                                           QStringLiteral("dir"));
    const QCommandLineOption toOption(QStringLiteral("to"),
                                      QStringLiteral("move: the library folder the package is moved into."),
                                      QStringLiteral("dir"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"), QStringLiteral("Print the engine's log."));
    const QCommandLineOption proxyOption(
        QStringLiteral("proxy"),
        QStringLiteral("The proxy for every transfer: http://[user:password@]host:port "
                       "or socks5://[user:password@]host:port, or direct for none "
                       "(default: the settings' [NETWORK] proxy, else the system's: "
                       "http_proxy, https_proxy, no_proxy)."),
        QStringLiteral("url"));
    const QCommandLineOption channelOption(
        QStringLiteral("channel"),
        QStringLiteral("The release channel of the packages named with --package, remembered for them (for "
                       "example beta; live for the main one). Switching is an ordinary update."),
        QStringLiteral("name"));
    parser.addOptions({configOption, packageOption, rootOption, settingsOption, intervalOption, rateOption,
                       launcherOption, libraryOption, toOption, verboseOption});
    parser.addOption(proxyOption);
    parser.addOption(channelOption);
    // parse is used rather than process so that an unknown option or a missing value goes through
    // usageError with exit code 2. Because of that, --help is handled by hand below, printing to
    // stdout with exit 0.
    if (!parser.parse(application.arguments())) {
        return usageError(parser, parser.errorText());
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return EXIT_OK;
    }

    TCliOptions options;
    const QStringList positional = parser.positionalArguments();
    // Exactly one positional word is allowed. For example, "install extra" is reported as "unknown
    // command: install extra".
    if (positional.size() != 1 || !parseCommand(positional.first(), options.command)) {
        return usageError(parser,
                          positional.isEmpty() ? QStringLiteral("a command is needed")
                                               : QStringLiteral("unknown command: ") + positional.join(' '));
    }
    // self-update rejects the options it ignores, then requires --launcher to name an existing
    // regular file. isFile is false for an empty value, a folder or a missing path, which covers
    // an unset option.
    if (options.command == ECommand::SelfUpdate) {
        if (parser.isSet(packageOption) || parser.isSet(settingsOption) || parser.isSet(rateOption)) {
            return usageError(parser,
                              QStringLiteral("self-update takes no --package, --settings or --limit-rate: it "
                                             "updates the launcher package with the launcher's own settings"));
        }
        options.launcherExecutable = parser.value(launcherOption);
        if (!QFileInfo(options.launcherExecutable).isFile()) {
            return usageError(parser, QStringLiteral("self-update needs --launcher naming the launcher's executable"));
        }
    } else if (parser.isSet(launcherOption)) {
        return usageError(parser, QStringLiteral("--launcher is only for self-update"));
    }
    // Three checks in order: a strict parse, an absolute URL, and a scheme accepted by
    // isFetchableUrl. When --config is not set, configurationUrl stays empty, which means the
    // deployment settings' URL.
    if (parser.isSet(configOption)) {
        options.configurationUrl = QUrl(parser.value(configOption), QUrl::StrictMode);
        if (!options.configurationUrl.isValid() || options.configurationUrl.isRelative()) {
            return usageError(parser, QStringLiteral("--config needs an absolute URL"));
        }
        if (!shared::TLauncherUtils::isFetchableUrl(options.configurationUrl)) {
            return usageError(parser, QStringLiteral("--config needs an http or https URL"));
        }
    }
    // Repeats and order are kept as given; an empty list means every automatic package.
    options.packageNames = parser.values(packageOption);
    if (parser.isSet(libraryOption) && options.command != ECommand::Install) {
        return usageError(parser, QStringLiteral("--library is only for install (move moves an installed package)"));
    }
    options.library = parser.value(libraryOption);
    // move needs exactly one --package and a non-empty --to, so "--to ''" is rejected just like a
    // missing --to.
    if (options.command == ECommand::Move) {
        if (options.packageNames.size() != 1 || !parser.isSet(toOption) || parser.value(toOption).isEmpty()) {
            return usageError(parser, QStringLiteral("move needs one --package and --to naming the library"));
        }
        options.moveTarget = parser.value(toOption);
    } else if (parser.isSet(toOption)) {
        return usageError(parser, QStringLiteral("--to is only for move"));
    }
    options.rootDirectory = parser.value(rootOption);
    // The name comparison is case-sensitive, so LauncherSettings.ini is refused, as is a folder
    // with the right name.
    if (parser.isSet(settingsOption)) {
        options.settingsFile = parser.value(settingsOption);
        // The settings are always read under this name from a folder.
        if (QFileInfo(options.settingsFile).fileName() != QLatin1String("launchersettings.ini") ||
            !QFileInfo(options.settingsFile).isFile()) {
            return usageError(parser,
                              QStringLiteral("--settings must name an existing file called "
                                             "launchersettings.ini"));
        }
    }
    // This only validates the channel. Saving it happens after every other check has passed, so a
    // rejected command line never changes the saved settings.
    if (parser.isSet(channelOption)) {
        const QString channel = parser.value(channelOption);
        if (options.packageNames.isEmpty() || options.command == ECommand::SelfUpdate) {
            return usageError(parser, QStringLiteral("--channel needs the packages it is for (--package)"));
        }
        if (!korvane::launcher::TLauncherConfigurationHandler::isChannelName(channel)) {
            return usageError(parser, QStringLiteral("--channel needs a name of lowercase letters, digits, - and _"));
        }
    }
    // toInt fails on text such as "2s" or "1.5". Values below 10 ms are refused.
    bool intervalValid = false;
    options.progressIntervalMs = parser.value(intervalOption).toInt(&intervalValid);
    if (!intervalValid || options.progressIntervalMs < 10) {
        return usageError(parser, QStringLiteral("--progress-interval needs a number of milliseconds (10 or more)"));
    }
    // When the option is absent, rateLimit keeps -1, which means the saved setting.
    if (parser.isSet(rateOption) && !parseRate(parser.value(rateOption), options.rateLimit)) {
        return usageError(parser, QStringLiteral("--limit-rate needs bytes per second, like 500K, 5M or 0"));
    }
    // The text is parsed here only to reject it early with a reason. The session receives the raw
    // text, and proxyGiven marks that it was given, because "direct" is a valid value meaning no
    // proxy.
    if (parser.isSet(proxyOption)) {
        QString reason;
        if (!shared::TNetworkProxyChoice::parse(parser.value(proxyOption), &reason)) {
            return usageError(parser, QStringLiteral("--proxy: ") + reason);
        }
        options.proxy = parser.value(proxyOption);
        options.proxyGiven = true;
    }
    // positional.first() is the command word as typed. Only the options in this list have their
    // following word skipped while looking for it.
    options.resumeCommand = resumeCommandLine(application.arguments(), positional.first(),
                                              {"--config", "--package", "--root", "--settings", "--progress-interval",
                                               "--limit-rate", "--library", "--proxy", "--channel", "--to"});
    // Bars redrawn in place are used only when stderr is a terminal. Redirecting stderr to a file
    // or pipe gives plain lines at each interval.
    options.terminal = isatty(fileno(stderr)) != 0;
    g_verbose = parser.isSet(verboseOption);
    // Messages logged before this point still use Qt's default output.
    qInstallMessageHandler(messageHandler);

    // Remembered once the command line is known to be sound.
    if (parser.isSet(channelOption)) {
        for (const QString& name : options.packageNames) {
            korvane::launcher::setPackageChannelSetting(name, parser.value(channelOption));
        }
    }
    // The session is declared before the notifier, so the notifier is destroyed first and its
    // connection can never reach a destroyed session.
    TCliSession session(options);
    std::unique_ptr<QSocketNotifier> interrupts;
    if (installInterruptHandler()) {
        // The notifier watches the read end. The lambda drains the byte so the notifier does not
        // keep reporting the same pending data. The handler writes at most one byte, so pause is
        // called at most once from here.
        interrupts = std::make_unique<QSocketNotifier>(g_interruptSockets[1], QSocketNotifier::Read);
        QObject::connect(interrupts.get(), &QSocketNotifier::activated, &session, [&session] {
            char byte = 0;
            [[maybe_unused]] const ssize_t received = ::read(g_interruptSockets[1], &byte, 1);
            session.pause();
        });
    } else {
        std::perror("korvane-launcher-cli: cannot catch Ctrl+C");
    }
    // start runs before the loop, so whatever it queues runs once exec begins. The session ends
    // the loop itself when done, and its exit code becomes the process status.
    session.start();
    application.exec();
    return session.exitCode();
}
