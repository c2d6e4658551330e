#pragma once

#include <QObject>

class QSocketNotifier;

namespace korvane::launcher {

// Turns SIGTERM and SIGINT into a Qt signal on the main thread, so that a
// session that ends, or a supervisor that stops the launcher, lets it close its
// windows and end with its own exit code instead of being cut off. The signal
// handler only writes one byte into a socket pair; everything else runs in the
// event loop. Without POSIX signals it never reports anything.
class TTerminationSignal : public QObject
{
    Q_OBJECT
public:
    explicit TTerminationSignal(QObject* parent = nullptr);
    ~TTerminationSignal() override;

    // Whether the handlers are in place.
    bool isInstalled() const { return m_pNotifier != nullptr; }

signals:
    void requested();

private:
    void onReadable();

    QSocketNotifier* m_pNotifier = nullptr;
};

} // namespace korvane::launcher
