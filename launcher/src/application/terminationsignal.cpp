#include "terminationsignal.h"
#include "application/applicationlog.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace korvane::launcher {

#ifdef Q_OS_UNIX
namespace {

// Written by the handler, read by the notifier: one pair per process.
int signalSockets[2] = {-1, -1};

extern "C" void onTerminationSignal(int)
{
    const char byte = 1;
    // Nothing more is safe here; a full socket already holds a request.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, sizeof(byte));
}

} // namespace
#endif

TTerminationSignal::TTerminationSignal(QObject* parent) : QObject(parent)
{
#ifdef Q_OS_UNIX
    if (signalSockets[0] != -1 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSockets) != 0) {
        qCWarning(lcApplication) << "Termination requests are not handled: no socket pair";
        return;
    }
    for (const int descriptor : signalSockets) {
        ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    }
    m_pNotifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &TTerminationSignal::onReadable);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
#endif
}

TTerminationSignal::~TTerminationSignal()
{
#ifdef Q_OS_UNIX
    if (!m_pNotifier) {
        return;
    }
    // Back to the default first, so that no handler writes into a closed socket.
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    delete m_pNotifier;
    m_pNotifier = nullptr;
    for (int& descriptor : signalSockets) {
        ::close(descriptor);
        descriptor = -1;
    }
#endif
}

void TTerminationSignal::onReadable()
{
#ifdef Q_OS_UNIX
    char buffer[16];
    while (::read(signalSockets[1], buffer, sizeof(buffer)) > 0) { }
#endif
    emit requested();
}

} // namespace korvane::launcher
