#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/spool_file.hpp"
#include "core/ooxml/package.hpp"

namespace kestrova {

// The pictures of a package, each distinct one stored once: a logo on every page is one part.
// Bytes go to a spool file as they come, so memory stays flat however many pictures there are;
// the store must outlive the entries it gives.
class MediaStore {
  public:
    // folder: the media folder inside the package ("word/media/"). Names are
    // "{folder}image{N}.{extension}".
    explicit MediaStore(std::string folder) : folder_(std::move(folder)) {}
    // The entries point at the store's spool: it stays where it is.
    MediaStore(const MediaStore&) = delete;
    MediaStore& operator=(const MediaStore&) = delete;
    // The file name (without the folder) of a picture with these bytes, stored now if new.
    std::string add(std::string_view bytes, std::string_view extension);
    std::size_t size() const { return parts_.size(); }
    std::vector<PackageEntry> entries() const { return parts_; }

  private:
    std::string folder_;
    SpoolFile spool_;
    std::vector<PackageEntry> parts_;
    // Content key (two independent hashes and the length) -> index into parts_.
    std::map<std::string, std::size_t> by_content_;
};

}  // namespace kestrova
