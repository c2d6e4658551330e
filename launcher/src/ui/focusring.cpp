/*
 * Draws an orange rounded ring as a transparent, unfocusable child of a window, around the widget
 * that got focus by keyboard. An event filter on the whole application watches focus changes, and
 * also the moves, resizes, shows and hides of the target and its ancestors. follow switches the
 * target, and place recomputes the geometry or hides the ring. The destructor removes the filter
 * again.
 */
#include "ui/focusring.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>

namespace korvane::launcher {

namespace {

const QColor RING_COLOUR(0xFF, 0xA7, 0x26);

bool byKeyboard(Qt::FocusReason reason)
{
    // OtherFocusReason counts as keyboard focus too, so focus set by code also shows the ring.
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason ||
        reason == Qt::OtherFocusReason;
}

} // namespace

TFocusRing::TFocusRing(QWidget* window) : QWidget(window)
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    qApp->installEventFilter(this);
}

TFocusRing::~TFocusRing()
{
    qApp->removeEventFilter(this);
}

bool TFocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Focus changes in other windows are ignored, and so is the ring itself. A mouse or other
        // non-keyboard focus clears the target, which hides the ring.
        if (widget && widget != this && widget->window() == window()) {
            if (byKeyboard(static_cast<QFocusEvent*>(event)->reason())) {
                follow(widget);
            } else {
                follow(nullptr);
            }
        }
        break;
    }
    case QEvent::FocusOut:
        // Focus lost to window deactivation or to a popup keeps the ring, so it is still there
        // when focus comes back.
        if (watched == m_pTarget && static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            follow(nullptr);
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // The target, or a scroll area's contents it sits in, moved.
        if (m_pTarget && watched->isWidgetType() &&
            (watched == m_pTarget || static_cast<QWidget*>(watched)->isAncestorOf(m_pTarget))) {
            place();
        }
        break;
    default:
        break;
    }
    // The filter never consumes an event; every watched object still receives its own events.
    return false;
}

void TFocusRing::follow(QWidget* widget)
{
    m_pTarget = widget;
    place();
}

void TFocusRing::place()
{
    if (!m_pTarget || !m_pTarget->isVisible()) {
        hide();
        return;
    }
    // The target's origin is mapped into window coordinates and grown by MARGIN + 1 on each side.
    // A 100x30 widget at (20, 40) gives a 106x36 ring at (17, 37).
    const QRect area(m_pTarget->mapTo(window(), QPoint(0, 0)), m_pTarget->size());
    setGeometry(area.adjusted(-MARGIN - 1, -MARGIN - 1, MARGIN + 1, MARGIN + 1));
    // Raising on each placement keeps the ring above siblings created after it.
    raise();
    show();
    update();
}

void TFocusRing::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(RING_COLOUR);
    pen.setWidth(2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The rectangle is inset by one pixel so the 2-pixel pen, which is centred on the path, stays
    // inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
}

} // namespace korvane::launcher
