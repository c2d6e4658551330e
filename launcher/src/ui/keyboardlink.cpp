/*
 * Filters key presses on one label. An unmodified Return, Enter or Space is turned into the
 * label's linkActivated signal with the stored link, and the key is consumed. install also gives
 * the label focus by Tab only, and parents the filter to the label.
 */
#include "ui/keyboardlink.h"

#include <QKeyEvent>
#include <QLabel>

namespace korvane::launcher {

TKeyboardLink::TKeyboardLink(QLabel* label, QString link) : QObject(label), m_pLabel(label), m_link(std::move(link)) { }

void TKeyboardLink::install(QLabel* label, const QString& link)
{
    label->setFocusPolicy(Qt::TabFocus);
    label->installEventFilter(new TKeyboardLink(label, link));
}

bool TKeyboardLink::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pLabel && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Any modifier, for example Shift+Space, leaves the key to the label's normal handling.
        if (key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)) {
            emit m_pLabel->linkActivated(m_link);
            return true;
        }
    }
    return false;
}

} // namespace korvane::launcher
