/*
 * A mutex guards a multimap from task id to cancel flag. Each Entry inserts its own flag and later
 * erases exactly its own position, so runs sharing an id stay separate.
 */
#include "service/running_conversions.hpp"

namespace kestrova {

RunningConversions::Entry::Entry(RunningConversions& owner, std::string task_id)
    : owner_(owner), flag_(std::make_unique<CancelFlag>()) {
    const std::lock_guard lock(owner_.mutex_);
    position_ = owner_.running_.emplace(std::move(task_id), flag_.get());
}

RunningConversions::Entry::~Entry() {
    const std::lock_guard lock(owner_.mutex_);
    owner_.running_.erase(position_);
}

bool RunningConversions::cancel(std::string_view task_id) {
    const std::lock_guard lock(mutex_);
    const auto [first, last] = running_.equal_range(task_id);
    // Every entry under the id is asked to stop, not only the first.
    for (auto it = first; it != last; ++it) it->second->request();
    return first != last;
}

bool RunningConversions::any() {
    const std::lock_guard lock(mutex_);
    return !running_.empty();
}

}  // namespace kestrova
