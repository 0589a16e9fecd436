#pragma once

#include <filesystem>
#include <functional>

namespace kestrova {

// A file name taken for an output that must overwrite nothing. The name is created empty with
// an exclusive create, so two runs can never pick the same one; the finished output then
// replaces that empty file. Unless release() is called the empty file is removed again.
class ClaimedName {
  public:
    // Claims the first free name among candidate(0), candidate(1), ...; anything existing at a
    // name, a dangling link included, makes it taken. Another failure to create throws
    // ConversionError with the OS description.
    static ClaimedName first_free(
        const std::function<std::filesystem::path(unsigned long long)>& candidate);

    ~ClaimedName();
    ClaimedName(ClaimedName&& other) noexcept;
    ClaimedName& operator=(ClaimedName&&) = delete;
    ClaimedName(const ClaimedName&) = delete;
    ClaimedName& operator=(const ClaimedName&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The output now lives at the name: keep it.
    void release() { owned_ = false; }

  private:
    explicit ClaimedName(std::filesystem::path path) : path_(std::move(path)) {}

    std::filesystem::path path_;
    bool owned_ = true;
};

}  // namespace kestrova
