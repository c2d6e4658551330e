/*
 * Gives a push button a styled context menu that the button owns. SetActions rebuilds the menu's
 * entries. A right-click opens the menu only when it has entries, and choosing an entry emits the
 * key stored in that entry's data.
 */
#include "ui/contextpushbutton.h"

#include "ui/launcherstyle.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

QContextPushButton::QContextPushButton(QWidget* parent) : QPushButton(parent), m_pMenu(new QMenu(this))
{
    m_pMenu->setStyleSheet(QString::fromLatin1(korvane::launcher::MENU_STYLE));
    connect(m_pMenu, &QMenu::triggered, this, &QContextPushButton::onContextMenuActionTriggered);
}

void QContextPushButton::SetActions(const QList<QString>& texts)
{
    QList<TAction> actions;
    actions.reserve(texts.size());
    for (const QString& text : texts) {
        // The text-only overload uses each text both as the key and as the shown label.
        actions.append({text, text});
    }
    SetActions(actions);
}

void QContextPushButton::SetActions(const QList<TAction>& actions)
{
    // clear() deletes only actions the menu owns; these belong to the button.
    const QList<QAction*> previous = m_pMenu->actions();
    m_pMenu->clear();
    qDeleteAll(previous);
    for (const TAction& entry : actions) {
        auto* action = new QAction(entry.second, this);
        // The key is kept in the action's data, and onContextMenuActionTriggered reads it back
        // from there.
        action->setData(entry.first);
        m_pMenu->addAction(action);
    }
}

void QContextPushButton::contextMenuEvent(QContextMenuEvent* event)
{
    // An empty menu does not pop up, and the event is not handed to the base class.
    if (!m_pMenu->actions().isEmpty()) {
        m_pMenu->popup(event->globalPos());
    }
}

void QContextPushButton::onContextMenuActionTriggered(QAction* action)
{
    emit contextTriggered(action->data().toString());
}
