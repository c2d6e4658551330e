// Preloaded (LD_PRELOAD) into the programs of a ThreadSanitizer build by
// scripts/sanitize.sh. Debian's Qt is not built with ThreadSanitizer, so the
// locks inside it are invisible: every task handed to a QThreadPool (built on
// the caller's thread, run on a pool thread) and every wait for its end would
// read as a data race on the task's captured values. These wrappers tell
// ThreadSanitizer about the order Qt itself guarantees and then call Qt's own
// function:
//   QtConcurrent tasks, on the state a promise shares with its futures:
//     reportStarted (before the task is queued)  ->  isCanceled (the task's
//                                                    first call on its thread)
//     reportFinished (the task's last call)       ->  waitForFinished,
//                                                    waitForResult, isFinished
//   functions given to QThreadPool::start, per function and per pool:
//     start                                       ->  the function's first line
//     the function's last line                    ->  waitForDone
// Nothing else is hidden: races between tasks running at the same time, and
// between a task and the thread that queued it after the hand-off, are still
// reported. Built without the sanitizer and without linking Qt, so that it
// loads into any program a test starts (nginx, the shell): where no
// ThreadSanitizer runtime is present the edges are skipped.
#define QFUTURE_TEST // makes QFutureInterfaceBase::d reachable
#define QT_NO_VERSION_TAGGING // no reference to Qt: the library loads without it
#include <QtCore/qfutureinterface.h>
#include <QtCore/qthreadpool.h>

#include <dlfcn.h>

#include <functional>
#include <memory>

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

void acquire(const void* address)
{
    if (__tsan_acquire != nullptr) {
        __tsan_acquire(const_cast<void*>(address));
    }
}

void release(const void* address)
{
    if (__tsan_release != nullptr) {
        __tsan_release(const_cast<void*>(address));
    }
}

void acquire(const QFutureInterfaceBase* future)
{
    acquire(static_cast<const void*>(future->d));
}

void release(const QFutureInterfaceBase* future)
{
    release(static_cast<const void*>(future->d));
}

// The function as the pool runs it: after what its caller did before start(),
// and before what waitForDone() lets the waiting thread do.
std::function<void()> handedOver(const QThreadPool* pool, std::function<void()> function)
{
    auto shared = std::make_shared<std::function<void()>>(std::move(function));
    release(shared.get());
    return [pool, shared]() {
        acquire(shared.get());
        (*shared)();
        release(pool);
    };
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

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    static const auto qt =
        qtFunction<void (*)(QThreadPool*, std::function<void()>, int)>("_ZN11QThreadPool5startESt8functionIFvvEEi");
    qt(this, handedOver(this, std::move(functionToRun)), priority);
}

bool QThreadPool::tryStart(std::function<void()> functionToRun)
{
    static const auto qt =
        qtFunction<bool (*)(QThreadPool*, std::function<void()>)>("_ZN11QThreadPool8tryStartESt8functionIFvvEE");
    return qt(this, handedOver(this, std::move(functionToRun)));
}

bool QThreadPool::waitForDone(int msecs)
{
    static const auto qt = qtFunction<bool (*)(QThreadPool*, int)>("_ZN11QThreadPool11waitForDoneEi");
    const bool done = qt(this, msecs);
    if (done) {
        acquire(this);
    }
    return done;
}
