#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdio>

namespace korvane::launcher {
class TPackageInstallation;
}

namespace korvane::cli {

// Shows how the runs in progress advance: on a terminal one bar per package,
// redrawn in place with speed and time left; otherwise (a log, a pipe) one plain
// line per package at every interval.
class TProgressReport : public QObject
{
    Q_OBJECT

public:
    TProgressReport(std::FILE* output, bool terminal, int intervalMs);

    void track(const launcher::TPackageInstallation& installation);
    // Prints the last state of every bar and stops redrawing them.
    void clear();

    static QString formatBytes(quint64 bytes);
    static QString formatDuration(qint64 seconds);

private:
    struct TPhase
    {
        QString name;
        quint64 processed = 0;
        quint64 total = 0;
        QElapsedTimer clock;
        quint64 processedAtStart = 0;
    };

    void update(const QString& package, const QString& phase, quint64 processed, quint64 total);
    QString describe(const QString& package, const TPhase& phase, bool withBar) const;
    void print();

    std::FILE* m_output;
    bool m_terminal;
    QTimer m_timer;
    QMap<QString, TPhase> m_phases;
    int m_linesOnScreen = 0;
};

} // namespace korvane::cli
