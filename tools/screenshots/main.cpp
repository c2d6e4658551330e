// Renders the main window as a player sees it, from a fixture: five packages
// (one per status, one of them installing), an upcoming maintenance, three
// hints with pictures. Writes <folder>/mainwindow-<language>.png at the window's
// real size for every language given, and settings-<language>.png with the
// settings page shown.
//
//     QT_QPA_PLATFORM=offscreen korvane-screenshots <folder> en de

#include "windowfixture.h"

#include "configuration/launcherfilesystemhelper.h"
#include "installation/installationmanager.h"
#include "installation/packagefiledownloader.h"
#include "installation/packageinstallation.h"
#include "shared/randomhints.h"
#include "shared/translationmanager.h"
#include "ui/clientpackagelayoutitem.h"
#include "ui/cloudflarecdntrace.h"
#include "ui/launchermainwindow.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

using namespace korvane::launcher;
using korvane::test::TPackageSpec;

namespace {

std::vector<std::shared_ptr<TPackage>> fixturePackages()
{
    struct Entry
    {
        const char* name;
        EPackageStatus status;
        const char* version;
        QList<quint64> sizes;
    };
    const Entry entries[] = {
        {"Korvane Online", EPackageStatus::UpToDate, "2.7.1", {3400000000}},
        {"Korvane Preview", EPackageStatus::UpdateAvailable, "2.8.0", {812000000, 96000000}},
        {"Korvane Classic", EPackageStatus::NotInstalled, "1.12.4", {1650000000, 1571225472}},
        {"Korvane Beta", EPackageStatus::PartiallyInstalled, "2.9.0b3", {2250000000}},
        {"Korvane Test", EPackageStatus::Unknown, "3.0.0t1", {1200000000}},
    };
    const QString variants[] = {"regular", "preview", "regular", "beta", "test"};
    std::vector<std::shared_ptr<TPackage>> packages;
    int identifier = 0;
    for (const Entry& entry : entries) {
        TPackageSpec spec;
        spec.name = QString::fromLatin1(entry.name);
        spec.status = entry.status;
        spec.version = QString::fromLatin1(entry.version);
        spec.packedSizes = entry.sizes;
        spec.variant = variants[identifier];
        spec.generation = identifier == 2 ? QStringLiteral("first") : QStringLiteral("second");
        if (identifier == 0) {
            // Maintenance in two days and five hours, for the banner.
            const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(2 * 86400 + 5 * 3600 + 30);
            spec.extra.insert("maintenance",
                              QJsonObject{{"active", true},
                                          {"startDate", start.toString(Qt::ISODate)},
                                          {"estimatedEnd", start.addSecs(4 * 3600).toString(Qt::ISODate)}});
        }
        packages.push_back(korvane::test::makePackage(identifier++, spec));
    }
    return packages;
}

std::vector<shared::THint> fixtureHints(korvane::test::TAnsweringDownloadPool& pool)
{
    const QUrl pictures[] = {QUrl("https://cdn.korvane.example/hints/1.png"),
                             QUrl("https://cdn.korvane.example/hints/2.png"),
                             QUrl("https://cdn.korvane.example/hints/3.png")};
    pool.answers.insert(pictures[0], korvane::test::hintPicture(QColor(70, 110, 160), QColor(60, 90, 50)));
    pool.answers.insert(pictures[1], korvane::test::hintPicture(QColor(150, 90, 60), QColor(90, 60, 40)));
    pool.answers.insert(pictures[2], korvane::test::hintPicture(QColor(80, 60, 130), QColor(40, 70, 80)));
    const QJsonObject feed[] = {
        korvane::test::hintJson("cat1", "<b>Season of Embers</b><br>New dungeon and rewards", pictures[0].toString()),
        korvane::test::hintJson("cat2", "<b>Double experience</b><br>All weekend long", pictures[1].toString()),
        korvane::test::hintJson("cat3", "<b>Patch notes 2.7.1</b><br>Read what changed", pictures[2].toString()),
    };
    std::vector<shared::THint> hints;
    for (const QJsonObject& hint : feed) {
        hints.emplace_back(hint);
        hints.back().overrideLinkColor();
    }
    return hints;
}

void waitFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The installing item's progress-bar menu, its speed-limit submenu and the
// bar once a pause was asked for, side by side on one picture: menus are not
// part of a window grab.
bool renderProgressMenu(const QString& language, const QDir& folder, TClientPackageLayoutItem& item)
{
    std::unique_ptr<QMenu> menu(item.createProgressMenu());
    auto* limits = menu->findChild<QMenu*>(QStringLiteral("rateLimit"));
    QList<QPixmap> parts;
    for (QMenu* shown : {menu.get(), limits}) {
        if (shown) {
            shown->adjustSize();
            parts.append(shown->grab());
        }
    }
    menu->findChild<QAction*>(QStringLiteral("pause"))->trigger();
    parts.append(item.progressBar()->grab());

    const int gap = 12;
    QSize size(gap, 0);
    for (const QPixmap& part : parts) {
        size.rwidth() += part.width() + gap;
        size.setHeight(std::max(size.height(), part.height() + 2 * gap));
    }
    QPixmap picture(size);
    picture.fill(QColor(0x20, 0x20, 0x28));
    QPainter painter(&picture);
    int x = gap;
    for (const QPixmap& part : parts) {
        painter.drawPixmap(x, gap, part);
        x += part.width() + gap;
    }
    painter.end();
    const QString path = folder.filePath(QStringLiteral("progressmenu-%1.png").arg(language));
    const bool saved = picture.save(path);
    QTextStream(stdout) << path << (saved ? "" : " FAILED") << Qt::endl;
    return saved;
}

bool render(const QString& language, const QDir& folder)
{
    auto translations = std::make_shared<shared::TTranslationManager>();
    translations->loadTranslation(language);

    auto filesystem = std::make_shared<TLauncherFilesystemHelper>();
    auto network = std::make_shared<QNetworkAccessManager>();
    auto pool = std::make_shared<korvane::test::TAnsweringDownloadPool>();
    auto trace = std::make_shared<TCloudflareCdnTrace>(QUrl(), pool, 0, shared::TMilliseconds(1000));
    TInstallationManager manager(nullptr, network, filesystem);
    const std::vector<std::shared_ptr<TPackage>> packages = fixturePackages();

    TLauncherMainWindow window(packages, manager, true, network, pool, trace, nullptr, filesystem, translations);
    window.setHints(fixtureHints(*pool));
    window.onMaintenanceStateChanged();

    // The classic client is being installed: its chunks are downloaded and a
    // quarter is written.
    TPackageInstallation run(packages[2], network, filesystem);
    window.onInstallationOrUpdateStarted(run);
    const quint64 total = 3221225472;
    emit run.downloader()->progress(total, total, total / 4, total);

    window.show();
    waitFor(300); // pictures arrive, layouts settle
    const QString path = folder.filePath(QStringLiteral("mainwindow-%1.png").arg(language));
    const bool saved = window.grab().save(path);
    QTextStream(stdout) << path << " " << window.width() << "x" << window.height() << (saved ? "" : " FAILED")
                        << Qt::endl;
    // The fifth package sits in the second row, which the grid scrolls to.
    bool savedRow = true;
    if (QScrollArea* grid = window.packageScrollArea(); grid && grid->verticalScrollBar()->maximum() > 0) {
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        waitFor(50);
        const QString rowPath = folder.filePath(QStringLiteral("mainwindow-%1-row2.png").arg(language));
        savedRow = window.grab().save(rowPath);
        QTextStream(stdout) << rowPath << (savedRow ? "" : " FAILED") << Qt::endl;
    }
    bool savedMenu = false;
    for (const auto& entry : window.packageItems()) {
        if (entry.second->package() == packages[2]) {
            savedMenu = renderProgressMenu(language, folder, *entry.second);
        }
    }
    // The settings page in place of the grid.
    window.showSettings(true);
    waitFor(50);
    const QString settingsPath = folder.filePath(QStringLiteral("settings-%1.png").arg(language));
    const bool savedSettings = window.grab().save(settingsPath);
    QTextStream(stdout) << settingsPath << (savedSettings ? "" : " FAILED") << Qt::endl;
    window.showSettings(false);
    window.hide();
    return saved && savedRow && savedMenu && savedSettings;
}

} // namespace

int main(int argc, char** argv)
{
    // Settings of the fixture stay in a throw-away folder.
    QTemporaryDir home;
    korvane::test::isolateUserSettings(home);
    QApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: korvane-screenshots <folder> [language ...]\n");
        return 2;
    }
    const QDir folder(arguments.takeFirst());
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }
    if (arguments.isEmpty()) {
        arguments = {QStringLiteral("en"), QStringLiteral("de")};
    }
    bool ok = true;
    for (const QString& language : arguments) {
        ok = render(language, folder) && ok;
    }
    return ok ? 0 : 1;
}
