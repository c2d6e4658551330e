#pragma once

#include <QMainWindow>
#include <QPoint>

namespace korvane::launcher {

// A main window that the user moves by dragging its background with the mouse.
class TDraggableMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit TDraggableMainWindow(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // (0, 0) while no drag is going on.
    QPoint m_lastMousePosition;
};

} // namespace korvane::launcher
