/*
 * Tests TLauncherApplication's fixed names, its two separate settings stores, and the client
 * launch check that holds off ending the process while funnel requests are pending. The
 * launch-check tests run the real event loop: single-shot timers queued before exec start the
 * check and change the pending counter, and a 10000 ms guard exits with 99, so a hang shows up as
 * a wrong exit code instead of a stuck run. All tests share the one application built in main, so
 * each leaves the pending counter at zero and the wait limit at its default.
 */
#include "application/launcherapplication.h"

#include <QtTest>

#include <QTemporaryDir>
#include <QWidget>

using korvane::launcher::TLauncherApplication;

class TestLauncherApplication : public QObject
{
    Q_OBJECT
private slots:
    void namesAndInstance();
    void settingsStoresAreSeparate();
    void storeAIsTheDefaultStore();
    void launchCheckWaitsForPendingFunnelRequests();
    void launchCheckEndsAtOnceWithoutPendingRequests();
    void launchCheckGivesUpAfterTheWaitLimit();
};

void TestLauncherApplication::namesAndInstance()
{
    QVERIFY(TLauncherApplication::Instance);
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Korvane Online"));
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Halvrin GmbH"));
    // The settings keys are fixed strings that other code and the funnel tests read by name.
    QCOMPARE(TLauncherApplication::Instance->funnelIdentifierKey(), QStringLiteral("FunnelUuid"));
    QCOMPARE(TLauncherApplication::Instance->firstRunKey(), QStringLiteral("FirstRunCompleted"));
}

void TestLauncherApplication::settingsStoresAreSeparate()
{
    auto storeA = TLauncherApplication::applicationSettings();
    auto storeB = TLauncherApplication::launcherUserSettings();
    storeB->setValue(QStringLiteral("windowPos"), QPoint(10, 20));
    storeA->setValue(QStringLiteral("FirstRunCompleted"), true);
    storeA->sync();
    storeB->sync();

    // Distinct backing files; after sync both files exist, so the comparison is about real stores.
    QVERIFY(storeA->fileName() != storeB->fileName());
    // Neither key leaks into the other store, checked through newly fetched store objects.
    QVERIFY(!TLauncherApplication::applicationSettings()->contains(QStringLiteral("windowPos")));
    QVERIFY(!TLauncherApplication::launcherUserSettings()->contains(QStringLiteral("FirstRunCompleted")));
    QCOMPARE(TLauncherApplication::launcherUserSettings()->value(QStringLiteral("windowPos")).toPoint(),
             QPoint(10, 20));
}

void TestLauncherApplication::storeAIsTheDefaultStore()
{
    // Store A must be the very store a default QSettings opens, whatever the
    // platform derives its name from. Switching the default format shows it:
    // a store built with explicit names keeps the native format and its file.
    const QSettings::Format previous = QSettings::defaultFormat();
    QSettings::setDefaultFormat(QSettings::IniFormat);
    auto storeA = TLauncherApplication::applicationSettings();
    const QSettings defaultStore;
    // Restored immediately, so later tests see the platform's native default format again.
    QSettings::setDefaultFormat(previous);

    QCOMPARE(storeA->format(), defaultStore.format());
    QCOMPARE(storeA->fileName(), defaultStore.fileName());
    QCOMPARE(storeA->scope(), QSettings::UserScope);
}

void TestLauncherApplication::launchCheckWaitsForPendingFunnelRequests()
{
    auto* application = TLauncherApplication::Instance;
    application->increasePendingFunnelRequests();
    // Two requests pending, each ended by its own timer below.
    application->increasePendingFunnelRequests();

    // Starting the client closes the main window; that must not end the process
    // while funnel requests are still in flight.
    auto window = std::make_unique<QWidget>();
    window->show();

    bool stillRunningAfterWindowClosed = false;
    QTimer::singleShot(0, [&] {
        application->startClientLaunchCheck();
        // Closing the last visible window normally quits a QApplication; the test expects the
        // process to keep running because the launch check is waiting.
        window->close();
    });
    // At 700 ms one request finishes and one is still pending; the second finishes at 1100 ms, so
    // exec may return only after that.
    QTimer::singleShot(700, [&] {
        stillRunningAfterWindowClosed = true;
        application->decreasePendingFunnelRequests();
    });
    QTimer::singleShot(1100, [&] { application->decreasePendingFunnelRequests(); });
    // Guard: a broken launch check must not hang the test.
    QTimer::singleShot(10000, [&] { application->exit(99); });

    // ignoreMessage also makes the test fail if a message never appears, so both delay logs, with
    // counts 2 and then 1, are required.
    QTest::ignoreMessage(QtInfoMsg, "Delaying exit, pending funnel requests: 2");
    QTest::ignoreMessage(QtInfoMsg, "Delaying exit, pending funnel requests: 1");
    QElapsedTimer clock;
    clock.start();
    const int exitCode = application->exec();
    QCOMPARE(exitCode, 0);
    QVERIFY(stillRunningAfterWindowClosed);
    // exec returning earlier than 1100 ms would mean the process ended with a request still
    // pending.
    QVERIFY(clock.elapsed() >= 1100);
    QCOMPARE(application->pendingFunnelRequests(), 0);
}

void TestLauncherApplication::launchCheckEndsAtOnceWithoutPendingRequests()
{
    auto* application = TLauncherApplication::Instance;
    // With nothing pending the check ends the loop at once with exit code 0.
    QTimer::singleShot(0, [&] { application->startClientLaunchCheck(); });
    QTimer::singleShot(10000, [&] { application->exit(99); });
    QCOMPARE(application->exec(), 0);
}

void TestLauncherApplication::launchCheckGivesUpAfterTheWaitLimit()
{
    // An endpoint that never finishes its answer must not hold the process.
    auto* application = TLauncherApplication::Instance;
    application->increasePendingFunnelRequests();
    // The counter stays at 1 during exec, so only the 600 ms limit can end the wait.
    application->setFunnelWaitLimit(std::chrono::milliseconds(600));
    QTimer::singleShot(0, [&] { application->startClientLaunchCheck(); });
    QTimer::singleShot(10000, [&] { application->exit(99); });
    QTest::ignoreMessage(QtWarningMsg, "Not waiting any longer for pending funnel requests: 1");
    const int exitCode = application->exec();
    // Undone after exec so later tests start with no pending requests and the default limit.
    application->decreasePendingFunnelRequests();
    application->setFunnelWaitLimit(TLauncherApplication::DEFAULT_FUNNEL_WAIT_LIMIT);
    QCOMPARE(exitCode, 0);
}

int main(int argc, char** argv)
{
    // Keep the user settings stores of the test away from the real ones.
    QTemporaryDir configHome;
    // Set before the application is built, so both settings stores are created under the temporary
    // directory.
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    // Lets QWidget windows be shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TLauncherApplication application(argc, argv);
    TestLauncherApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_launcherapplication.moc"
