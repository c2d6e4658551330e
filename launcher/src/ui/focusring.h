#pragma once

#include <QPointer>
#include <QWidget>

namespace korvane::launcher {

// An amber ring around the widget that has the keyboard focus inside a window,
// drawn over everything: the launcher's widgets draw their own images and
// would otherwise not show which one Tab reached. A click hides it again.
class TFocusRing : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MARGIN = 2;

    explicit TFocusRing(QWidget* window);
    ~TFocusRing() override;

    // The widget the ring is around, or null while it is hidden.
    QWidget* target() const { return isVisible() ? m_pTarget.data() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(QWidget* widget);
    void place();

    QPointer<QWidget> m_pTarget;
};

} // namespace korvane::launcher
