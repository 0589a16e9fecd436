#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/page_tools/page_thumbnails.hpp"

namespace kestrova::shell {

// What tells one version of a file from the next: a file replaced on disk draws afresh.
struct FileIdentity {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    bool operator==(const FileIdentity&) const = default;
};

// Thumbnails already drawn, per file and size, so that scrolling back through the grid or
// opening the panel again draws nothing twice. Holds at most max_bytes of images; the files
// used longest ago go first. Safe to use from several command threads.
class ThumbnailCache {
  public:
    explicit ThumbnailCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}

    // Pages first..first+count-1 (cut at the last page) of this version of the file, when
    // every one of them is held.
    std::optional<PageThumbnails> find(const std::string& path, const FileIdentity& identity,
                                       int side, int first, int count);
    void store(const std::string& path, const FileIdentity& identity, int side,
               const PageThumbnails& drawn);
    std::size_t bytes() const;

  private:
    struct Entry {
        FileIdentity identity;
        int page_count = 0;
        std::map<int, PageThumbnail> pages;
        std::size_t bytes = 0;
        std::uint64_t used = 0;
    };
    using Key = std::pair<std::string, int>;

    void evict_beyond_limit(const Key& keep);

    const std::size_t max_bytes_;
    mutable std::mutex mutex_;
    std::map<Key, Entry> entries_;
    std::size_t bytes_ = 0;
    std::uint64_t clock_ = 0;
};

}  // namespace kestrova::shell
