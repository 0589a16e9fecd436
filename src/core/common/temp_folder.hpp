#pragma once

#include <filesystem>
#include <string_view>

namespace kestrova {

// A private folder (mode 0700) under the system temp folder, removed with everything in it when
// the object goes, also when the run fails or is cancelled. Failure to create it throws
// ConversionError with the OS description.
class TempFolder {
  public:
    explicit TempFolder(std::string_view prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace kestrova
