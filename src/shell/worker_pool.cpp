/*
 * Runs submitted jobs, in submission order, on a fixed set of jthreads that share one queue
 * guarded by mutex_ and woken by wake_. On destruction, stop is requested and every thread is
 * woken and joined.
 */
#include "shell/worker_pool.hpp"

#include <utility>

namespace kestrova::shell {

WorkerPool::WorkerPool(std::size_t threads) {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([this](std::stop_token stop) { run(stop); });
    }
}

WorkerPool::~WorkerPool() {
    for (auto& thread : threads_) thread.request_stop();
    wake_.notify_all();
    threads_.clear();  // joins
}

void WorkerPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkerPool::run(std::stop_token stop) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, stop, [this] { return !jobs_.empty(); });
            // After a stop request the wait returns at once, so threads keep taking jobs until the
            // queue is empty.
            if (jobs_.empty()) return;  // stop requested and nothing left to do
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace kestrova::shell
