/*
 * Caches PNG page thumbnails in a thread-safe cache, bounded in bytes, keyed by file path and
 * thumbnail side. Each entry records its file's identity, and a mismatch drops the entry. find
 * answers only when every requested page is held. store merges new pages, or restarts the entry
 * when the identity or page count changed, then evicts least-recently-used entries other than the
 * one just stored. Every public method locks mutex_, and a counter, clock_, stamps each use.
 */
#include "shell/thumbnail_cache.hpp"

#include <algorithm>

namespace kestrova::shell {

std::optional<PageThumbnails> ThumbnailCache::find(const std::string& path,
                                                   const FileIdentity& identity, int side,
                                                   int first, int count) {
    const std::lock_guard lock(mutex_);
    const auto it = entries_.find({path, side});
    if (it == entries_.end()) return std::nullopt;
    Entry& entry = it->second;
    // The file changed since it was drawn, so its thumbnails are dropped and the request misses.
    if (entry.identity != identity) {
        bytes_ -= entry.bytes;
        entries_.erase(it);
        return std::nullopt;
    }
    // Out-of-range requests are left to the drawing, which names the problem.
    if (first < 1 || first > entry.page_count || count < 0 || count > kMaxThumbnailsPerRequest) {
        return std::nullopt;
    }
    PageThumbnails found{entry.page_count, {}};
    // With 10 pages, first 9 and count 5, last is min(10, 13) = 10, so pages 9 and 10 are
    // returned. With count 0, last is first - 1, so the answer is a hit with no pages.
    const int last = std::min(entry.page_count, first - 1 + count);
    for (int page = first; page <= last; ++page) {
        const auto held = entry.pages.find(page);
        // A single missing page makes the whole request a miss; partial results are never
        // returned.
        if (held == entry.pages.end()) return std::nullopt;
        found.pages.push_back(held->second);
    }
    // Only a full hit refreshes recency.
    entry.used = ++clock_;
    return found;
}

void ThumbnailCache::store(const std::string& path, const FileIdentity& identity, int side,
                           const PageThumbnails& drawn) {
    const std::lock_guard lock(mutex_);
    const Key key{path, side};
    Entry& entry = entries_[key];
    // A changed file or page count discards every page held for this key before merging.
    if (entry.identity != identity || entry.page_count != drawn.page_count) {
        bytes_ -= entry.bytes;
        entry = Entry{identity, drawn.page_count, {}, 0, 0};
    }
    for (const PageThumbnail& thumb : drawn.pages) {
        // A page already cached is kept as it is, so a repeated page is counted once.
        const auto [at, added] = entry.pages.try_emplace(thumb.page, thumb);
        if (!added) continue;
        entry.bytes += thumb.png.size();
        bytes_ += thumb.png.size();
    }
    entry.used = ++clock_;
    // The key just stored is passed so that other entries go first.
    evict_beyond_limit(key);
}

void ThumbnailCache::evict_beyond_limit(const Key& keep) {
    while (bytes_ > max_bytes_) {
        auto oldest = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            // The entry being kept is never chosen as the oldest.
            if (it->first == keep) continue;
            if (oldest == entries_.end() || it->second.used < oldest->second.used) oldest = it;
        }
        if (oldest == entries_.end()) {
            // The file in use alone is over the limit: its lowest pages go.
            Entry& entry = entries_.at(keep);
            // At least one page is always kept, so bytes_ can stay above max_bytes_.
            if (entry.pages.size() <= 1) return;
            // With a 100-byte limit and three 60-byte pages in the kept entry, two pages are
            // removed, leaving 60 bytes.
            auto first = entry.pages.begin();
            entry.bytes -= first->second.png.size();
            bytes_ -= first->second.png.size();
            entry.pages.erase(first);
            continue;
        }
        bytes_ -= oldest->second.bytes;
        entries_.erase(oldest);
    }
}

// Locked so the total is not read while another thread changes it.
std::size_t ThumbnailCache::bytes() const {
    const std::lock_guard lock(mutex_);
    return bytes_;
}

}  // namespace kestrova::shell
