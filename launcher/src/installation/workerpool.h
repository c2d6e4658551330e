#pragma once

#include <QFuture>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace korvane::launcher {

// Runs `count` copies of work on Qt's global thread pool and waits for them in
// the order they were started. A worker that throws yields a default result and
// its exception is handed back through firstError (the first by start order), so
// the caller decides what to do with it once every worker has ended.
template <typename TResult>
std::vector<TResult> runWorkersOnGlobalPool(int count, const std::function<TResult()>& work,
                                            std::exception_ptr& firstError)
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

// Items that several workers take one at a time until none is left or one of
// them has failed.
template <typename TItem> class TWorkQueue
{
public:
    explicit TWorkQueue(std::deque<TItem> items) : m_items(std::move(items)) { }

    // The next item; nothing once the queue is empty or a worker has failed.
    std::optional<TItem> take()
    {
        QMutexLocker locker(&m_mutex);
        if (m_items.empty() || m_failed) {
            return std::nullopt;
        }
        std::optional<TItem> item(std::move(m_items.front()));
        m_items.pop_front();
        return item;
    }

    // The other workers stop after the item they are handling.
    void markFailed()
    {
        QMutexLocker locker(&m_mutex);
        m_failed = true;
    }

    bool failed() const
    {
        QMutexLocker locker(&m_mutex);
        return m_failed;
    }

private:
    mutable QMutex m_mutex;
    std::deque<TItem> m_items;
    bool m_failed = false;
};

// Runs `count` workers on the global pool that handle the items of `queue` one
// at a time, each gathering its own TResult. handle() returns false when the
// item failed; a failed or throwing item fails the queue, so the others stop
// after their current item. A throw is first told to onException (with the item
// and the error's text) and then handed back through firstError as in
// runWorkersOnGlobalPool; that worker's gathered result is dropped.
template <typename TItem, typename TResult>
std::vector<TResult> runQueueOnGlobalPool(int count, TWorkQueue<TItem>& queue,
                                          const std::function<bool(const TItem&, TResult&)>& handle,
                                          const std::function<void(const TItem&, const char*)>& onException,
                                          std::exception_ptr& firstError)
{
    const std::function<TResult()> worker = [&queue, &handle, &onException]() {
        TResult gathered{};
        while (std::optional<TItem> item = queue.take()) {
            try {
                if (!handle(*item, gathered)) {
                    queue.markFailed();
                    break;
                }
            } catch (const std::exception& error) {
                queue.markFailed();
                onException(*item, error.what());
                throw;
            } catch (...) {
                queue.markFailed();
                onException(*item, "unknown exception");
                throw;
            }
        }
        return gathered;
    };
    return runWorkersOnGlobalPool(count, worker, firstError);
}

} // namespace korvane::launcher
