// Renders the main window as a player sees it, from a fixture: five packages
// (one per status, one of them installing), an upcoming maintenance, three
// hints with pictures. Writes <folder>/mainwindow-<language>.png at the window's
// real size for every language given, and settings-<language>.png with the
// settings page shown; with --states also every situation of the window (runs
// in each phase, maintenance, error boxes) under <folder>/states/<language>/;
// with --scale 2 everything as a screen scaled to 200 % shows it, as
// <name>@2x.png.
//
//     QT_QPA_PLATFORM=offscreen korvane-screenshots [--scale 2] [--states] <folder> en de

#include "windowscenes.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace korvane::launcher;

namespace {

using korvane::test::TWindowScene;

// "" at scale 1, "@2x" at scale 2: the names Qt gives high-density variants.
QString g_scaleSuffix;

QString pictureName(const QString& stem)
{
    return stem + g_scaleSuffix + QStringLiteral(".png");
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

    // Laid out in logical pixels; the picture has the screen's density.
    const int gap = 12;
    QSize size(gap, 0);
    qreal ratio = 1;
    for (const QPixmap& part : parts) {
        const QSize logical = part.deviceIndependentSize().toSize();
        size.rwidth() += logical.width() + gap;
        size.setHeight(std::max(size.height(), logical.height() + 2 * gap));
        ratio = part.devicePixelRatio();
    }
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(QColor(0x20, 0x20, 0x28));
    QPainter painter(&picture);
    int x = gap;
    for (const QPixmap& part : parts) {
        painter.drawPixmap(x, gap, part);
        x += part.deviceIndependentSize().toSize().width() + gap;
    }
    painter.end();
    const QString path = folder.filePath(pictureName(QStringLiteral("progressmenu-") + language));
    const bool saved = picture.save(path);
    QTextStream(stdout) << path << (saved ? "" : " FAILED") << Qt::endl;
    return saved;
}

// The window with what the player sees during a run: an upcoming maintenance,
// hints, and the classic client being written (its chunks are downloaded and a
// quarter is written).
bool renderMainWindow(const QString& language, const QDir& folder)
{
    TWindowScene scene(language, QString());
    scene.window->show();
    for (const korvane::test::TWindowState& state : korvane::test::windowStates()) {
        if (QLatin1String(state.name) == QLatin1String("maintenance upcoming") ||
            QLatin1String(state.name) == QLatin1String("writing")) {
            state.enter(scene);
        }
    }
    korvane::test::settle(300); // pictures arrive, layouts settle
    TLauncherMainWindow& window = *scene.window;
    const QString path = folder.filePath(pictureName(QStringLiteral("mainwindow-") + language));
    const bool saved = window.grab().save(path);
    QTextStream(stdout) << path << " " << window.width() << "x" << window.height() << (saved ? "" : " FAILED")
                        << Qt::endl;
    // The fifth package sits in the second row, which the grid scrolls to.
    bool savedRow = true;
    if (QScrollArea* grid = window.packageScrollArea(); grid && grid->verticalScrollBar()->maximum() > 0) {
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        korvane::test::settle(50);
        const QString rowPath = folder.filePath(pictureName(QStringLiteral("mainwindow-%1-row2").arg(language)));
        savedRow = window.grab().save(rowPath);
        QTextStream(stdout) << rowPath << (savedRow ? "" : " FAILED") << Qt::endl;
    }
    const bool savedMenu =
        renderProgressMenu(language, folder, scene.item(korvane::test::EScenePackage::NOT_INSTALLED));
    // The settings page in place of the grid.
    window.showSettings(true);
    korvane::test::settle(50);
    const QString settingsPath = folder.filePath(pictureName(QStringLiteral("settings-") + language));
    const bool savedSettings = window.grab().save(settingsPath);
    QTextStream(stdout) << settingsPath << (savedSettings ? "" : " FAILED") << Qt::endl;
    window.showSettings(false);
    window.hide();
    return saved && savedRow && savedMenu && savedSettings;
}

// Every situation of the window, one picture each, with its boxes drawn over
// the window where they would open: <folder>/states/<language>/<state>.png.
bool renderStates(const QString& language, const QDir& folder)
{
    const QString subfolder = QStringLiteral("states/") + language;
    if (!folder.mkpath(subfolder)) {
        return false;
    }
    bool ok = true;
    for (const korvane::test::TWindowState& state : korvane::test::windowStates()) {
        TWindowScene scene(language, QString(), state.withPackages, QString::fromLatin1(state.builtIn));
        scene.window->show();
        state.enter(scene);
        korvane::test::settle(300);
        QPixmap picture = scene.window->grab();
        QPainter painter(&picture);
        for (QWidget* dialog : korvane::test::sceneDialogs(scene)) {
            const QPixmap box = dialog->grab();
            const QSize logical = box.deviceIndependentSize().toSize();
            painter.fillRect(QRect(QPoint(0, 0), scene.window->size()), QColor(0, 0, 0, 90));
            painter.drawPixmap((scene.window->width() - logical.width()) / 2,
                               (scene.window->height() - logical.height()) / 2, box);
        }
        painter.end();
        const QString path = folder.filePath(subfolder + QLatin1Char('/') +
                                             pictureName(QString::fromLatin1(state.name).replace(' ', '-')));
        const bool saved = picture.save(path);
        QTextStream(stdout) << path << (saved ? "" : " FAILED") << Qt::endl;
        ok = ok && saved;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // The density is the platform's to set before the application exists:
    // --scale 2 draws as a screen at 200 % would.
    int scale = 1;
    for (int index = 1; index + 1 < argc; ++index) {
        if (qstrcmp(argv[index], "--scale") == 0) {
            scale = std::max(1, std::atoi(argv[index + 1]));
        }
    }
    if (scale != 1) {
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
        g_scaleSuffix = QStringLiteral("@%1x").arg(scale);
    }
    // Settings of the fixture stay in a throw-away folder.
    QTemporaryDir home;
    korvane::test::isolateUserSettings(home);
    QApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    bool states = false;
    for (int index = 0; index < arguments.size();) {
        if (arguments[index] == QLatin1String("--scale")) {
            arguments.remove(index, 2);
        } else if (arguments[index] == QLatin1String("--states")) {
            states = true;
            arguments.remove(index);
        } else {
            ++index;
        }
    }
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: korvane-screenshots [--scale 2] [--states] <folder> [language ...]\n");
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
        ok = renderMainWindow(language, folder) && ok;
        if (states) {
            ok = renderStates(language, folder) && ok;
        }
    }
    return ok ? 0 : 1;
}
