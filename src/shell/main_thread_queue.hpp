#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>

namespace kestrova::shell {

// Runs posted work on the GTK main context, strictly in the order it was posted, from any
// thread. One queue for events and replies is what keeps a command's last event ahead of
// its answer.
class MainThreadQueue {
  public:
    explicit MainThreadQueue(GMainContext* context);
    ~MainThreadQueue();
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    void post(std::function<void()> task);

  private:
    static gboolean on_drain(gpointer self);
    void drain();

    GMainContext* context_;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    GSource* pending_source_ = nullptr;  // set while a drain is scheduled
};

}  // namespace kestrova::shell
