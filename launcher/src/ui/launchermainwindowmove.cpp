// Moving an installation to another library from the package item's menu.
#include "configuration/package.h"
#include "configuration/packagelibraries.h"
#include "installation/installationmanager.h"
#include "installation/installationmove.h"
#include "ui/clientpackagelayoutitem.h"
#include "ui/launchermainwindow.h"

#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QMenu>

namespace korvane::launcher {

// Builds a menu with one entry for each known library except the one the package is in now; each
// entry starts a move there, and a last entry asks for any folder and starts a move to it. Without
// an installation manager the menu comes back empty. The menu is parented to the window, and the
// caller decides when it is deleted.
QMenu* TLauncherMainWindow::createMoveMenu(const std::shared_ptr<TPackage>& package)
{
    auto* menu = new QMenu(this);
    if (!m_pInstallationManager) {
        return menu;
    }
    const QString current = m_pInstallationManager->getPackageLibrary(package);
    for (const QString& library : m_pInstallationManager->libraries().libraries()) {
        if (library == current) {
            continue;
        }
        QAction* action = menu->addAction(qtTrId("launcher.move.to_library").arg(QDir::toNativeSeparators(library)));
        // The action keeps the target library path as its data, next to the translated text that
        // shows it.
        action->setData(library);
        connect(action, &QAction::triggered, this, [this, package, library] { startMove(package, library); });
    }
    QAction* add = menu->addAction(qtTrId("launcher.settings.add_library"));
    connect(add, &QAction::triggered, this, [this, package] {
        // The dialog is opened without a nested event loop and deletes itself when closed; only a
        // chosen folder reaches startMove.
        auto* dialog = new QFileDialog(this, qtTrId("launcher.settings.add_library"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        connect(dialog, &QFileDialog::fileSelected, this,
                [this, package](const QString& folder) { startMove(package, folder); });
        dialog->open();
    });
    return menu;
}

void TLauncherMainWindow::onMoveRequested(const std::shared_ptr<TPackage>& package)
{
    QMenu* menu = createMoveMenu(package);
    // The menu deletes itself once closed, so each request builds a fresh one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(QCursor::pos());
}

// Gathers a refusal from three places in turn: a move already under way, createMove, then the
// move's start. Any non-empty refusal shows the error and returns, and the unique_ptr then
// destroys the unstarted move. Only one move can run at a time, through m_pMove.
void TLauncherMainWindow::startMove(const std::shared_ptr<TPackage>& package, const QString& library)
{
    if (!m_pInstallationManager) {
        return;
    }
    const QString name = package->packageName();
    QString refusal;
    if (m_pMove) {
        refusal = qtTrId("launcher.error.move_busy_text");
    }
    std::unique_ptr<TInstallationMove> move;
    if (refusal.isEmpty()) {
        move = m_pInstallationManager->createMove(package, library, &refusal);
    }
    TClientPackageLayoutItem* item = nullptr;
    const auto found = m_packageItems.find(package->packageIdentifier());
    if (found != m_packageItems.end()) {
        item = found->second;
    }
    // Signals are connected before start so that anything the move reports while starting still
    // reaches the item and the window.
    if (move) {
        if (item) {
            connect(move.get(), &TInstallationMove::progress, item, &TClientPackageLayoutItem::onMoveProgress);
        }
        connect(move.get(), &TInstallationMove::finished, this,
                [this, package](bool success, const QString& message) { onMoveFinished(package, success, message); });
        refusal = move->start();
    }
    if (!refusal.isEmpty()) {
        showInstallationError(qtTrId("launcher.error.move_failed_text").arg(name, QDir::toNativeSeparators(library)),
                              refusal);
        return;
    }
    // The window takes ownership through the Qt parent; m_pMove keeps it until onMoveFinished
    // releases it.
    move->setParent(this);
    m_pMove = move.release();
    if (item) {
        item->onMoveStarted();
    }
}

void TLauncherMainWindow::onMoveFinished(const std::shared_ptr<TPackage>& package, bool success, const QString& message)
{
    // The target library is read before the move is released, because the error text below needs
    // it.
    const QString library = m_pMove ? m_pMove->request().toLibrary : QString();
    if (m_pMove) {
        // deleteLater, since this runs inside the move's own finished signal.
        m_pMove->deleteLater();
    }
    m_pMove = nullptr;
    if (m_pInstallationManager) {
        m_pInstallationManager->refreshPackageStatuses();
    }
    const auto found = m_packageItems.find(package->packageIdentifier());
    if (found != m_packageItems.end()) {
        found->second->onMoveFinished();
    }
    if (!success) {
        showInstallationError(
            qtTrId("launcher.error.move_failed_text").arg(package->packageName(), QDir::toNativeSeparators(library)),
            message);
    }
}

} // namespace korvane::launcher
