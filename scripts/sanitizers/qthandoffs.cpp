// Preloaded (LD_PRELOAD) into the programs of a ThreadSanitizer build by
// scripts/sanitize.sh. Debian's Qt is not built with ThreadSanitizer, so the
// locks inside it are invisible: every task handed to QThreadPool through
// QtConcurrent (built on the caller's thread, run on a pool thread) and every
// wait for its end would read as a data race on the task's captured values.
// These wrappers tell ThreadSanitizer about the order Qt itself guarantees, on
// the state that a promise shares with its futures, and then call Qt's own
// function:
//   reportStarted (before the task is queued)  ->  isCanceled (the task's first
//                                                   call on its pool thread)
//   reportFinished (the task's last call)       ->  waitForFinished, waitForResult,
//                                                   isFinished when true
// Nothing else is hidden: races between tasks running at the same time, and
// between a task and the thread that queued it after the hand-off, are still
// reported. Built without the sanitizer and without linking Qt, so that it
// loads into any program a test starts (nginx, the shell): where no
// ThreadSanitizer runtime is present the edges are skipped.
#define QFUTURE_TEST // makes QFutureInterfaceBase::d reachable
#define QT_NO_VERSION_TAGGING // no reference to Qt: the library loads without it
#include <QtCore/qfutureinterface.h>

#include <dlfcn.h>

extern "C" {
void __tsan_acquire(void* address) __attribute__((weak));
void __tsan_release(void* address) __attribute__((weak));
}

namespace {

template <typename TFunction> TFunction qtFunction(const char* mangledName)
{
    void* found = dlvsym(RTLD_NEXT, mangledName, "Qt_6");
    return reinterpret_cast<TFunction>(found != nullptr ? found : dlsym(RTLD_NEXT, mangledName));
}

void acquire(const QFutureInterfaceBase* future)
{
    if (__tsan_acquire != nullptr) {
        __tsan_acquire(future->d);
    }
}

void release(const QFutureInterfaceBase* future)
{
    if (__tsan_release != nullptr) {
        __tsan_release(future->d);
    }
}

} // namespace

void QFutureInterfaceBase::reportStarted()
{
    static const auto qt = qtFunction<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase13reportStartedEv");
    release(this);
    qt(this);
}

bool QFutureInterfaceBase::isCanceled() const
{
    static const auto qt =
        qtFunction<bool (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase10isCanceledEv");
    const bool canceled = qt(this);
    acquire(this);
    return canceled;
}

void QFutureInterfaceBase::reportFinished()
{
    static const auto qt = qtFunction<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase14reportFinishedEv");
    release(this);
    qt(this);
}

void QFutureInterfaceBase::waitForFinished()
{
    static const auto qt = qtFunction<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase15waitForFinishedEv");
    qt(this);
    acquire(this);
}

void QFutureInterfaceBase::waitForResult(int resultIndex)
{
    static const auto qt =
        qtFunction<void (*)(QFutureInterfaceBase*, int)>("_ZN20QFutureInterfaceBase13waitForResultEi");
    qt(this, resultIndex);
    acquire(this);
}

bool QFutureInterfaceBase::isFinished() const
{
    static const auto qt =
        qtFunction<bool (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase10isFinishedEv");
    const bool finished = qt(this);
    if (finished) {
        acquire(this);
    }
    return finished;
}
