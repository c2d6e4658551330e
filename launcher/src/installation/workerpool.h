#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <vector>

namespace korvane::launcher {

// Runs `count` copies of work on Qt's global thread pool and waits for them in
// the order they were started. A worker that throws yields a default result and
// its exception is handed back through firstError (the first by start order), so
// the caller decides what to do with it once every worker has ended.
template <typename TResult>
std::vector<TResult> RunWorkersOnGlobalPool(int count, const std::function<TResult()>& work, std::exception_ptr& firstError)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    std::vector<std::exception_ptr> errors(static_cast<size_t>(count));
    std::vector<QFuture<TResult>> futures;
    futures.reserve(static_cast<size_t>(count));
    for (int index = 0; index < count; ++index) {
        std::exception_ptr* error = &errors[static_cast<size_t>(index)];
        futures.push_back(QtConcurrent::run(pool, [work, error]() -> TResult {
            try {
                return work();
            } catch (...) {
                *error = std::current_exception();
                return TResult();
            }
        }));
    }

    // The caller is normally a pooled task itself. While it only waits, its slot
    // goes to the workers; otherwise a small pool would run them one at a time.
    pool->releaseThread();
    std::vector<TResult> results;
    results.reserve(futures.size());
    for (QFuture<TResult>& future : futures) {
        future.waitForFinished();
        results.push_back(future.result());
    }
    pool->reserveThread();

    firstError = nullptr;
    for (const std::exception_ptr& error : errors) {
        if (error) {
            firstError = error;
            break;
        }
    }
    return results;
}

} // namespace korvane::launcher
