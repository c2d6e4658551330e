/*
 * Chooses the main window's opening point from a saved position, the screens' available areas and
 * a target area.
 */
#include "ui/windowplacement.h"

namespace korvane::launcher {

QPoint initialWindowPosition(const QPoint& saved, const QSize& windowSize, const QList<QRect>& availableAreas,
                             const QRect& targetArea)
{
    if (!saved.isNull()) {
        for (const QRect& area : availableAreas) {
            if (area.contains(saved)) {
                return saved;
            }
        }
    }
    // Centring example: an 800-wide window in an area at x 1920 with width 1920 gets x 1920 + 560
    // = 2480.
    return targetArea.topLeft() +
        QPoint((targetArea.width() - windowSize.width()) / 2, (targetArea.height() - windowSize.height()) / 2);
}

} // namespace korvane::launcher
