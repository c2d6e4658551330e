#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace korvane::launcher {

// Saves one picture of the launcher's window while a run shows its progress,
// for demonstrations and support requests: the window as the player sees it,
// on whatever platform it is drawn (a display, a virtual X server, offscreen).
// Switched on by naming the file in KORVANE_WINDOW_SNAPSHOT; nothing happens
// without it.
class TWindowSnapshot : public QObject
{
    Q_OBJECT
public:
    static const char* const ENVIRONMENT_VARIABLE;

    // Starts watching only when the variable names a file.
    static void startFromEnvironment(QObject* parent);

    TWindowSnapshot(QString path, QObject* parent);

private:
    void look();

    QString m_path;
    QTimer m_timer;
};

} // namespace korvane::launcher
