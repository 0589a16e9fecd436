#include "core/ooxml/media_store.hpp"

#include <functional>

namespace kestrova {
namespace {

// FNV-1a beside the library's hash: two unrelated 64-bit hashes and the length make a
// collision between two different pictures of one document practically impossible.
std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace

std::string MediaStore::add(std::string_view bytes, std::string_view extension) {
    const std::string key = std::to_string(fnv1a(bytes)) + ":" +
                            std::to_string(std::hash<std::string_view>{}(bytes)) + ":" +
                            std::to_string(bytes.size()) + "." + std::string(extension);
    auto [slot, added] = by_content_.try_emplace(key, parts_.size());
    if (added) {
        const std::string name =
            "image" + std::to_string(parts_.size() + 1) + "." + std::string(extension);
        parts_.push_back({folder_ + name, {}, &spool_, spool_.size(), bytes.size()});
        spool_.append(bytes);
    }
    const std::string& part = parts_[slot->second].name;
    return part.substr(folder_.size());
}

}  // namespace kestrova
