#include "main/windowsnapshot.h"

#include "main/mainlog.h"

#include <QApplication>
#include <QDebug>
#include <QProgressBar>
#include <QWidget>

#include <algorithm>

namespace korvane::launcher {

const char* const TWindowSnapshot::ENVIRONMENT_VARIABLE = "KORVANE_WINDOW_SNAPSHOT";

namespace {

// Often enough to catch a short run; the download progress ticks at 100 ms too.
constexpr int LOOK_INTERVAL_MS = 100;

// A progress bar that shows how far a run has come (not the busy state before
// the figures are known).
bool showsProgress(const QWidget& window)
{
    const QList<QProgressBar*> bars = window.findChildren<QProgressBar*>();
    return std::any_of(bars.begin(), bars.end(), [](const QProgressBar* bar) {
        return bar->isVisible() && bar->maximum() > 0 && bar->value() > bar->minimum();
    });
}

} // namespace

void TWindowSnapshot::startFromEnvironment(QObject* parent)
{
    const QString path = qEnvironmentVariable(ENVIRONMENT_VARIABLE);
    if (!path.isEmpty()) {
        new TWindowSnapshot(path, parent);
    }
}

TWindowSnapshot::TWindowSnapshot(QString path, QObject* parent) : QObject(parent), m_path(std::move(path))
{
    connect(&m_timer, &QTimer::timeout, this, &TWindowSnapshot::look);
    m_timer.start(LOOK_INTERVAL_MS);
}

void TWindowSnapshot::look()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->parentWidget() || !showsProgress(*window)) {
            continue;
        }
        m_timer.stop();
        if (window->grab().save(m_path)) {
            qCInfo(lcMain).noquote() << "Window snapshot saved to" << m_path;
        } else {
            qCWarning(lcMain).noquote() << "Window snapshot could not be saved to" << m_path;
        }
        return;
    }
}

} // namespace korvane::launcher
