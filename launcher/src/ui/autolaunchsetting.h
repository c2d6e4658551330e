#pragma once

#include <QObject>

namespace korvane::launcher {

// The one "start the game after an update" setting that every package item's
// check box shows: a change made in one item reaches the others.
class TAutoLaunchSetting : public QObject
{
    Q_OBJECT
public:
    static TAutoLaunchSetting& instance();

    bool value() const;
    // Stores the setting and tells every item, unless it already holds.
    void setValue(bool enabled);

signals:
    void changed(bool enabled);

private:
    TAutoLaunchSetting() = default;
};

} // namespace korvane::launcher
