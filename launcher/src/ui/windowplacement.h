#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace korvane::launcher {

// Where the main window opens: at the saved point when that lies inside the
// available area of one of the screens, otherwise centred in targetArea (the
// available area of the window's screen, whose origin need not be 0, 0).
// A saved point of (0, 0) counts as none.
QPoint initialWindowPosition(const QPoint& saved, const QSize& windowSize, const QList<QRect>& availableAreas,
                             const QRect& targetArea);

} // namespace korvane::launcher
