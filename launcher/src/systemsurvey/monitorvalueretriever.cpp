/*
 * Gives one TMonitorInformation per QScreen: the vector is sized to the screen count, then each
 * record is filled by index through getMoniorInformation, which reads Qt's screen list again.
 */
#include "monitorvalueretriever.h"

#include <QGuiApplication>
#include <QScreen>

namespace systemsurvey {

TMonitorInformationVector TMonitorValueRetriever::getAllMonitorsInformation()
{
    TMonitorInformationVector monitors(static_cast<std::size_t>(QGuiApplication::screens().size()));
    for (std::size_t index = 0; index < monitors.size(); ++index) {
        getMoniorInformation(static_cast<int>(index), monitors[index]);
    }
    return monitors;
}

void TMonitorValueRetriever::getMoniorInformation(int screenIndex, TMonitorInformation& information)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screenIndex < 0 || screenIndex >= screens.size()) {
        return;
    }
    const QScreen* screen = screens.at(screenIndex);
    const QSize size = screen->size();
    // Negative sizes are clamped to 0.
    information.width = static_cast<quint64>(qMax(0, size.width()));
    information.height = static_cast<quint64>(qMax(0, size.height()));
    const qreal refreshRate = screen->refreshRate();
    // Truncated, not rounded: 59.94 gives 59; a rate of 0 or less gives 0.
    information.refreshRate = refreshRate > 0 ? static_cast<quint64>(refreshRate) : 0;
    information.primary = screen == QGuiApplication::primaryScreen();
}

} // namespace systemsurvey
