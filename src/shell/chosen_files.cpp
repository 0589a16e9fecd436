/*
 * A mutex-guarded set of paths: add merges and ignores duplicates, and contains matches the exact
 * path text.
 */
#include "shell/chosen_files.hpp"

namespace kestrova::shell {

void ChosenFiles::add(const std::vector<std::string>& paths) {
    const std::lock_guard lock(mutex_);
    paths_.insert(paths.begin(), paths.end());
}

bool ChosenFiles::contains(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    return paths_.contains(path);
}

}  // namespace kestrova::shell
