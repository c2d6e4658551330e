#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace korvane::launcher {

// The one download speed limit that the settings page and the progress bars'
// menus show and change: saved in the user settings store, and every change is
// announced so the running downloads and every view follow it.
class TDownloadRateLimitSetting : public QObject
{
    Q_OBJECT
public:
    static TDownloadRateLimitSetting& instance();

    // Bytes per second, 0 for no limit.
    qint64 value() const;
    // Stores the limit and announces it, unless it already holds.
    void setValue(qint64 bytesPerSecond);

    // The limits always offered, in bytes per second, 0 (none) first.
    static const QList<qint64>& presets();
    // The limits offered, in bytes per second, the saved one among them even
    // when it was set elsewhere; ascending, 0 (none) first.
    static QList<qint64> choices();
    // How a limit reads in a menu or list, in the current language.
    static QString text(qint64 bytesPerSecond);

signals:
    void changed(qint64 bytesPerSecond);

private:
    TDownloadRateLimitSetting() = default;
};

} // namespace korvane::launcher
