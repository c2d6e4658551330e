#pragma once

#include <QObject>
#include <QString>

class QLabel;

namespace korvane::launcher {

// Makes an image link (a rich-text label holding one anchor) one Tab stop that
// Enter or Space follows, as a button would: the label's own keyboard link
// navigation takes two stops per link and needs Enter on a highlighted anchor.
class TKeyboardLink : public QObject
{
    Q_OBJECT
public:
    // Installs itself on label (which owns it); link is what linkActivated gets.
    static void install(QLabel* label, const QString& link);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TKeyboardLink(QLabel* label, QString link);

    QLabel* m_pLabel;
    QString m_link;
};

} // namespace korvane::launcher
