/*
 * Checks how the launcher reads its command line, first through an interpreter object and then
 * through two static helpers that work on raw argument lists. The rows show that short options can
 * be joined, and that a patch path can follow as the next argument or after an equals sign. An
 * empty path leaves patching off, and an unknown option is skipped without losing the known ones
 * next to it. The help text must describe every option and offer neither help nor version. The
 * static helpers get the program name as the first element of the list, as the parser does once
 * options() has prepended one.
 */
#include "configuration/commandlineinterpreter.h"

#include <QtTest>

using korvane::launcher::TCommandLineInterpreter;

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void options_data();
    void options();
    void helpTexts();
    void singleInstanceAttempts_data();
    void singleInstanceAttempts();
    void relaunchArguments_data();
    void relaunchArguments();
};

void TestCommandLine::options_data()
{
    // One column per getter that options() checks, in the same order.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("firstLaunch");
    QTest::addColumn<bool>("skipSelfUpdate");
    QTest::addColumn<bool>("restartAfterSelfUpdate");
    QTest::addColumn<bool>("showUi");
    QTest::addColumn<bool>("patch");
    QTest::addColumn<QString>("patchPath");
    QTest::addColumn<bool>("emulateMaintenance");

    QTest::newRow("nothing") << QStringList{} << false << false << false << false << false << QString() << false;
    // Joined short options: "-lu" sets first launch and show-ui alike.
    QTest::newRow("joined short options l and u")
        << QStringList{"-lu"} << true << false << false << true << false << QString() << false;
    QTest::newRow("long options") << QStringList{"--first-launch", "--skip-selfupdate", "--restart-after-self-update",
                                                 "--show-ui", "--emulate-maintenance"}
                                  << true << true << true << true << false << QString() << true;
    QTest::newRow("patch as next argument")
        << QStringList{"-p", "/games/client"} << false << false << false << false << true << "/games/client" << false;
    QTest::newRow("patch after equals sign")
        << QStringList{"--patch=/games/client"} << false << false << false << false << true << "/games/client" << false;
    // An empty patch value counts as no patch at all; the path getter then returns an empty
    // string.
    QTest::newRow("patch with an empty value")
        << QStringList{"-p", ""} << false << false << false << false << false << QString() << false;
    // The unknown long option does not stop parsing, so the -s after it still sets
    // skip-self-update.
    QTest::newRow("unknown option next to -s")
        << QStringList{"--no-such-option", "-s"} << false << true << false << false << false << QString() << false;
    QTest::newRow("short m") << QStringList{"-m"} << false << false << false << false << false << QString() << true;
}

void TestCommandLine::options()
{
    QFETCH(QStringList, arguments);
    // The parser takes the first element for the program, so it is prepended here to keep the rows
    // free of it.
    arguments.prepend(QStringLiteral("/Applications/Korvane.app/Contents/MacOS/launcher"));

    TCommandLineInterpreter commandLine;
    commandLine.parseCommandLineArguments(arguments);

    QTEST(commandLine.isFirstLaunchSet(), "firstLaunch");
    QTEST(commandLine.isSkipSelfUpdateSet(), "skipSelfUpdate");
    QTEST(commandLine.isRestartAfterSelfUpdateSet(), "restartAfterSelfUpdate");
    QTEST(commandLine.isShowPackageListSet(), "showUi");
    QTEST(commandLine.isPatchPackageSet(), "patch");
    QTEST(commandLine.getPathToExecutableToPatch(), "patchPath");
    QTEST(commandLine.isEmulateMaintenanceSet(), "emulateMaintenance");
}

void TestCommandLine::helpTexts()
{
    TCommandLineInterpreter commandLine;
    // Long descriptions wrap in the help text, so compare with white space folded.
    const QString help = commandLine.helpText().simplified();
    QVERIFY(help.contains("Automatically download default packages when starting up."));
    QVERIFY(help.contains("Do not perform self-update check on launch."));
    QVERIFY(help.contains("Internal flag: this instance is the relaunched launcher after a self-update."));
    QVERIFY(help.contains("Show list of available packages after intial checks."));
    QVERIFY(help.contains("Start update of <patchexecutable> without user interaction."));
    QVERIFY(help.contains("Show maintenance mode on startup. Reverts to real state after refresh."));
    // Neither help nor version is registered as an option.
    QVERIFY(!help.contains("--help"));
    QVERIFY(!help.contains("--version"));
}

void TestCommandLine::singleInstanceAttempts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("attempts");

    QTest::newRow("no options") << QStringList{"launcher"} << 1;
    QTest::newRow("show-ui") << QStringList{"launcher", "-u"} << 1;
    // Rows that ask for a relaunch get 25 attempts, all others one. "-su" and the upper-case long
    // form get one, so only an exact, whole argument counts.
    QTest::newRow("-s") << QStringList{"launcher", "-s"} << 25;
    QTest::newRow("skip long") << QStringList{"launcher", "--skip-selfupdate"} << 25;
    QTest::newRow("restart long") << QStringList{"launcher", "--restart-after-self-update"} << 25;
    QTest::newRow("joined -su is not a whole -s") << QStringList{"launcher", "-su"} << 1;
    QTest::newRow("case-sensitive") << QStringList{"launcher", "--SKIP-SELFUPDATE"} << 1;
}

void TestCommandLine::singleInstanceAttempts()
{
    QFETCH(QStringList, arguments);
    QTEST(TCommandLineInterpreter::singleInstanceAttempts(arguments), "attempts");
}

void TestCommandLine::relaunchArguments_data()
{
    QTest::addColumn<QStringList>("current");
    QTest::addColumn<QStringList>("relaunch");

    // The two relaunch flags always come last, whatever the current list holds.
    const QStringList appended{"--skip-selfupdate", "--restart-after-self-update"};
    QTest::newRow("no arguments") << QStringList{"launcher"} << appended;
    // The first launch and skip flags are removed in their short and long forms, and the program
    // name does not appear in the result.
    QTest::newRow("first launch and skip are dropped")
        << QStringList{"launcher", "-l", "--skip-selfupdate"} << appended;
    // The restart flag is also removed from the middle and appears only once, at the end; "-p"
    // keeps its value next to it.
    QTest::newRow("others keep their order")
        << QStringList{"launcher", "-u", "--first-launch", "-p", "/x/client", "-s", "--restart-after-self-update", "-m"}
        << (QStringList{"-u", "-p", "/x/client", "-m"} + appended);
}

void TestCommandLine::relaunchArguments()
{
    QFETCH(QStringList, current);
    QTEST(TCommandLineInterpreter::argumentsForRelaunch(current), "relaunch");
}

// No GUI application is needed, because the interpreter only works on string lists.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
