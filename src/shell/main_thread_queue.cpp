/*
 * Lets any thread hand work to a GLib main context. post appends under the mutex and attaches at
 * most one idle source at a time; that source's callback swaps out the whole deque and runs it on
 * the context's thread. A task posted during a drain schedules a new source and runs in the next
 * batch.
 */
#include "shell/main_thread_queue.hpp"

#include <utility>

namespace kestrova::shell {

MainThreadQueue::MainThreadQueue(GMainContext* context) : context_(g_main_context_ref(context)) {}

// Destroying the scheduled source keeps on_drain from running on a dead object; tasks still queued
// are dropped unrun.
MainThreadQueue::~MainThreadQueue() {
    std::lock_guard lock(mutex_);
    if (pending_source_) {
        g_source_destroy(pending_source_);
        g_source_unref(pending_source_);
        pending_source_ = nullptr;
    }
    g_main_context_unref(context_);
}

void MainThreadQueue::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (pending_source_) return;
    pending_source_ = g_idle_source_new();
    // Raised from idle to default priority so queued work is not held behind lower-priority idle
    // sources.
    g_source_set_priority(pending_source_, G_PRIORITY_DEFAULT);
    g_source_set_callback(pending_source_, &MainThreadQueue::on_drain, this, nullptr);
    g_source_attach(pending_source_, context_);
}

gboolean MainThreadQueue::on_drain(gpointer self) {
    static_cast<MainThreadQueue*>(self)->drain();
    return G_SOURCE_REMOVE;
}

void MainThreadQueue::drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(tasks_);
        // Drops the queue's reference; the context releases the source itself once on_drain
        // returns G_SOURCE_REMOVE.
        g_source_unref(pending_source_);
        pending_source_ = nullptr;
    }
    // Work posted while the batch runs lands in a new batch behind it, so order holds.
    for (auto& task : batch) task();
}

}  // namespace kestrova::shell
