#pragma once

#include <QList>
#include <QPair>
#include <QPushButton>
#include <QString>

class QAction;
class QMenu;

// A push button with a context menu of text actions. Each action carries a key
// of its own, which contextTriggered reports: the texts are translated and some
// desktops add accelerator marks to them, so they are no way to tell actions
// apart.
class QContextPushButton : public QPushButton
{
    Q_OBJECT
public:
    // An entry of the menu: the key it reports and the text it shows.
    using TAction = QPair<QString, QString>;

    explicit QContextPushButton(QWidget* parent = nullptr);

    // Replaces the menu's entries, in list order; each text is its own key.
    void SetActions(const QList<QString>& texts);
    // Replaces the menu's entries, in list order.
    void SetActions(const QList<TAction>& actions);

    QMenu* contextMenu() const { return m_pMenu; }

signals:
    void contextTriggered(const QString& key);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private slots:
    void onContextMenuActionTriggered(QAction* action);

private:
    QMenu* m_pMenu;
};
