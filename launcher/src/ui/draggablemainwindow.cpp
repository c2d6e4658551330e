/*
 * Moves the window by the cursor's travel between move events. It remembers the last global cursor
 * position from a press until the release, then clears it to mark that no drag is going on.
 */
#include "ui/draggablemainwindow.h"

#include <QMouseEvent>

namespace korvane::launcher {

TDraggableMainWindow::TDraggableMainWindow(QWidget* parent) : QMainWindow(parent) { }

void TDraggableMainWindow::mousePressEvent(QMouseEvent* event)
{
    m_lastMousePosition = event->globalPosition().toPoint();
    QMainWindow::mousePressEvent(event);
}

void TDraggableMainWindow::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint current = event->globalPosition().toPoint();
    if (!m_lastMousePosition.isNull()) {
        // The move uses the difference between positions, so a cursor going from (100, 50) to
        // (110, 45) shifts the window by (10, -5).
        move(pos() + (current - m_lastMousePosition));
    }
    m_lastMousePosition = current;
    QMainWindow::mouseMoveEvent(event);
}

void TDraggableMainWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_lastMousePosition = QPoint();
    QMainWindow::mouseReleaseEvent(event);
}

} // namespace korvane::launcher
